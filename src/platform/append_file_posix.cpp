/*
 * Appends bytes to one file through a POSIX descriptor and syncs them before reporting success.
 * Append needs an earlier successful Open; handle_ is -1 while closed, and failures return the
 * errno text.
 */
#include "platform/append_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexor {

AppendFile::~AppendFile() {
    Close();
}

std::string AppendFile::Open(const std::string& path) {
    // Closing first means a failed reopen leaves the object closed.
    Close();
    // Read access is for the last byte only (EndsTorn).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    handle_ = fd;
    return {};
}

bool AppendFile::IsOpen() const {
    return handle_ >= 0;
}

void AppendFile::Close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool AppendFile::EndsTorn() const {
    const int fd = static_cast<int>(handle_);
    struct stat status {};
    char last = '\n';
    // An empty or closed file, or a failed read, counts as not torn.
    return fd >= 0 && fstat(fd, &status) == 0 && status.st_size > 0 && pread(fd, &last, 1, status.st_size - 1) == 1 &&
           last != '\n';
}

std::string AppendFile::Append(std::string_view bytes) {
    if (handle_ < 0) return std::strerror(EBADF);
    const int fd = static_cast<int>(handle_);
    // A short write resumes at `done`: 4 of 10 bytes written leaves 6 for the next pass.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return std::strerror(errno);
        done += static_cast<std::size_t>(wrote);
    }
    if (fsync(fd) != 0) return std::strerror(errno);
    return {};
}

}  // namespace vexor
