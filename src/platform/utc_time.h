#pragma once

#include <chrono>
#include <string>

namespace vexor {

struct UtcTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The calendar fields of a moment in UTC, by the calendar alone: no time zone database and no
// system call, so every system gives the same fields.
UtcTime UtcTimeOf(std::chrono::system_clock::time_point at);

// "2026-12-16T07:50:26.120Z", or without the milliseconds "2026-12-16T07:50:26Z".
std::string IsoUtcText(std::chrono::system_clock::time_point at, bool milliseconds = true);

}  // namespace vexor
