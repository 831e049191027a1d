// probe-icon-png FILE: writes the window's icon (ProbeIcon.xpm, 32 x 32) as a PNG for the
// desktop's icon theme, so that the menu shows the same picture as the window.
#include <QImage>

#include <cstdio>

#include "console/ProbeIcon.xpm"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: probe-icon-png FILE\n", stderr);
        return 2;
    }
    const QImage icon(probe_icon_xpm);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "probe-icon-png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
