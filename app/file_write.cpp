#include "app/file_write.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// A new file beside `path` whose name starts with a dot; created with mode 0666, so the umask gives
// it the mode a new file of the user's gets. -1 with errno on failure.
int CreateTemporary(const std::string& path, std::string& temporary) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary =
            folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error) {
    // In the target's folder, so the rename stays on one file system and replaces the target in one step.
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The first failing step's errno; 0 while every step succeeds.
    int failure = 0;
    for (size_t written = 0; failure == 0 && written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<size_t>(n);
        else if (n == 0)
            failure = EIO;
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    error = std::strerror(failure != 0 ? failure : errno);
    ::unlink(temporary.c_str());
    return false;
}
