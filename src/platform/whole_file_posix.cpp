#include "platform/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexor {
namespace {

std::string Failure(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// The file a path names once every symbolic link on its last part is followed; the path itself
// when it is no link or names nothing yet. 0 or an errno.
int FollowLinks(const std::string& path, std::string& target) {
    target = path;
    // As many links as the system itself follows before it calls it a loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        char link[PATH_MAX];
        const ssize_t size = readlink(target.c_str(), link, sizeof link - 1);
        if (size < 0) return errno;
        const std::string next(link, static_cast<std::size_t>(size));
        const auto slash = target.rfind('/');
        target = next.front() == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    return ELOOP;
}

// 0 or an errno.
int WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// A pipe, a terminal or a device takes the text as it comes: replacing it would turn it into a
// plain file (as root even /dev/full), and its readers would never see a byte.
std::string WriteStraight(const std::string& path, const std::string& target, const std::string& text) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Failure(path, errno);
    int error = WriteAll(fd, text);
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error == 0 ? std::string() : Failure(path, error);
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& text) {
    std::string target;
    if (const int error = FollowLinks(path, target); error != 0) return Failure(path, error);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return WriteStraight(path, target, text);

    // The process id keeps two programs saving to one place from sharing a partial file.
    const std::string partial = target + ".partial-" + std::to_string(getpid());
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Failure(path, errno);
    int error = 0;
    if (exists) {
        // The file keeps who may read it: a record kept private stays private. The owner only
        // where the system lets us give the file away.
        if (fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
        if (error == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) error = errno;
    }
    if (error == 0) error = WriteAll(fd, text);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && std::rename(partial.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        std::remove(partial.c_str());
        return Failure(path, error);
    }
    return {};
}

}  // namespace vexor
