/*
 * Saves text by writing a partial file next to the target and renaming it over the target,
 * removing the partial file if either step fails.
 */
#include "platform/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace vexor {
namespace {

std::string Failure(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& text) {
    // The process id keeps two programs saving to one place from sharing a partial file.
    const std::string partial = path + ".partial-" + std::to_string(getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (out) out << text;
        // Pushes buffered text out now, so that a write error shows in the check below. The
        // enclosing block then closes the file before the rename.
        out.flush();
        if (!out) {
            const int error = errno;
            std::remove(partial.c_str());
            return Failure(path, error);
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(partial.c_str());
        return Failure(path, error);
    }
    return {};
}

}  // namespace vexor
