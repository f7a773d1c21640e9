/*
 * Opens a path and then tests the open descriptor, so the file that was checked is the one that
 * gets read. ReadRegularFile builds on that and gathers chunks until the limit, the end of the
 * file or an error.
 */
#include "app/file_read.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO; the type check below refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out) {
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    bool ok = true;
    char buffer[16384];
    while (out.size() < maxBytes) {
        // Trims the last chunk to the limit: with maxBytes 20000, the second full read asks for
        // 3616 bytes.
        const size_t want = std::min(sizeof buffer, maxBytes - out.size());
        const ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // What was read before the error stays in `out`.
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}
