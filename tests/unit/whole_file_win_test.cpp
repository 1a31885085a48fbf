#include "platform/whole_file.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// A device takes the text as it comes: NUL is written into, never replaced by a file (its
// name is the device in every folder, so a file of that name could not even be made).
TEST(WholeFileWindows, DeviceIsWrittenStraight) {
    for (const char* device : {"NUL", "nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(WriteWholeFile(device, "text"), "");
    }
}

}  // namespace
}  // namespace vexor
