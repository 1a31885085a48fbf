/*
 * Cuts the file name off the path that the /proc/self/exe link points to.
 */
#include "platform/program_folder.h"

#include <climits>
#include <unistd.h>

namespace vexor {

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) return {};
    const std::string file(path, static_cast<std::size_t>(size));
    const auto slash = file.rfind('/');
    // A program directly under the root keeps the slash: /app gives /.
    return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace vexor
