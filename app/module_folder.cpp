#include "app/module_folder.h"

#include <unistd.h>
#include <vector>

std::string ModuleFolderPath() {
    // readlink does not say whether it truncated, so grow the buffer until the link fits; a path
    // longer than 64 KiB is not a path this program can use.
    for (size_t size = 4096; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return {};
            return path.substr(0, slash + 1);
        }
    }
    return {};
}
