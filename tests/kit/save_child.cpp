// save_child TARGET: a save through the one writer, driven line by line on its standard
// input ("write MEGABYTES", "commit"), saying each step on its standard output ("open
// PARTIAL", "written", "committed" or "failed REASON"), so that a test can kill it half way.
#include "gui/kit/localfiles.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_child TARGET\n");
        return 2;
    }
    LocalSave save(QString::fromLocal8Bit(argv[1]), LocalSave::UserFile);
    if (!save.open()) {
        std::printf("failed %s\n", qPrintable(save.reason()));
        return 1;
    }
    std::printf("open %s\n", qPrintable(save.partialPath()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("write ", 0) == 0) {
            const QByteArray megabyte(1 << 20, 'x');
            for (int n = std::stoi(line.substr(6)); n > 0; --n)
                if (!save.write(megabyte)) {
                    std::printf("failed %s\n", qPrintable(save.reason()));
                    return 1;
                }
            std::printf("written\n");
        } else if (line == "commit") {
            if (!save.commit()) {
                std::printf("failed %s\n", qPrintable(save.reason()));
                return 1;
            }
            std::printf("committed\n");
            return 0;
        }
        std::fflush(stdout);
    }
    return 0;
}
