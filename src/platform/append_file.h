#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexor {

// A file that is only ever appended to, each append on the disk before the call returns: what
// was written is never rewritten, and two programs that append at once never interleave within
// one append. The file is created for its owner alone where the system has such modes.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens or creates the file (UTF-8 path). Empty on success, else the system's reason.
    std::string Open(const std::string& path);
    bool IsOpen() const;
    void Close();

    // Whether the file's last byte is something other than a line end: a crash in the middle
    // of an append (of this program or another) left a line without its end.
    bool EndsTorn() const;

    // Appends the bytes at the end of the file, then flushes them to the disk. Empty on
    // success, else the system's reason.
    std::string Append(std::string_view bytes);

private:
    std::intptr_t handle_ = -1;
};

}  // namespace vexor
