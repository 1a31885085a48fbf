/*
 * Splits a system clock moment into UTC calendar fields and formats them as ISO 8601 text. The
 * text form takes its fields from the splitting function, so both agree on rounding.
 */
#include "platform/utc_time.h"

#include <cstdio>

namespace vexor {

UtcTime UtcTimeOf(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970, where a cast would round towards zero. One
    // millisecond before the epoch gives day -1 and a remainder of 86399999 ms, hence
    // 1969-12-31T23:59:59.999.
    const auto millis = floor<milliseconds>(at);
    const auto day = floor<days>(millis);
    const year_month_day date(day);
    const hh_mm_ss clock(millis - day);
    UtcTime t;
    t.year = static_cast<int>(date.year());
    t.month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.hour = static_cast<int>(clock.hours().count());
    t.minute = static_cast<int>(clock.minutes().count());
    t.second = static_cast<int>(clock.seconds().count());
    t.millisecond = static_cast<int>(clock.subseconds().count());
    return t;
}

std::string IsoUtcText(std::chrono::system_clock::time_point at, bool milliseconds) {
    const UtcTime t = UtcTimeOf(at);
    char text[64];
    if (milliseconds) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.millisecond);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    }
    return text;
}

}  // namespace vexor
