#include "platform/utc_time.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// The journal, the site record and the watch lines stamp UTC by the calendar alone; these are
// moments whose text is known.
TEST(UtcTime, KnownMomentsHaveTheirText) {
    struct Case {
        long long millisecondsSinceEpoch;
        const char* withMilliseconds;
        const char* withoutThem;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00Z"},
        {951782400123, "2000-02-29T00:00:00.123Z", "2000-02-29T00:00:00Z"},
        {1798098626120, "2026-12-24T07:50:26.120Z", "2026-12-24T07:50:26Z"},
        {4102444799999, "2099-12-31T23:59:59.999Z", "2099-12-31T23:59:59Z"},
    };
    for (const Case& each : cases) {
        const std::chrono::system_clock::time_point at{std::chrono::milliseconds(each.millisecondsSinceEpoch)};
        EXPECT_EQ(IsoUtcText(at), each.withMilliseconds);
        EXPECT_EQ(IsoUtcText(at, false), each.withoutThem);
    }
}

}  // namespace
}  // namespace vexor
