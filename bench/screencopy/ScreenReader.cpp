// Reads rectangles of a wlroots compositor's screen through q_snap's own screen-copy
// reader, for the sway benchmark's watch of the screen: its thread cannot run the
// reader's event loop, so the reader runs here, its connection kept open, so that a
// read costs the compositor's next frame, not a process start as grim's does.
//
//   X Y WIDTH HEIGHT   (logical coordinates, read at scale 1)
//
// For each line it prints "WIDTH HEIGHT" and then the rows, 32 bits a pixel as Qt's
// RGB32 has them, or "failed" (the reason on the error output); it ends at the end of
// its input.
#include "codec/Exceptions.h"
#include "desktop/wayland/ScreenCopy.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    qsnap::sway::ScreenCopy screen;
    std::string line;
    while (std::getline(std::cin, line)) {
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(line.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4 || width <= 0 || height <= 0) {
            std::fputs("failed\n", stdout);
            std::fflush(stdout);
            continue;
        }
        try {
            const qsnap::codec::Bitmap picture = screen.capture(QRect(x, y, width, height), 1);
            std::fprintf(stdout, "%d %d\n", picture.width, picture.height);
            for (int row = 0; row < picture.height; ++row)
                std::fwrite(picture.row(row), 4, size_t(picture.width), stdout);
        } catch (const qsnap::Exception &failure) {
            std::fprintf(stderr, "screen-reader: %s\n", failure.what());
            std::fputs("failed\n", stdout);
        }
        std::fflush(stdout);
    }
    return 0;
}
