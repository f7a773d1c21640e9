// tovanix-icon-export DIR SIZE...: writes the application icon as DIR/SIZE.png for each size, for
// the icon theme. Built and run by the build only; it is not installed.
#include "ui/common/app_icon.h"

#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tovanix-icon-export DIR SIZE...\n");
        return 64;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "tovanix-icon-export: size %s is not 16 to 1024\n", argv[i]);
            return 64;
        }
        const std::string path = std::string(argv[1]) + "/" + std::to_string(size) + ".png";
        if (!DrawAppIcon(size).save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "tovanix-icon-export: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
