// Draws the program's icon at the sizes of the hicolor theme, for the
// package: OUTDIR/<size>x<size>/apps/lantong.png.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "Pictures.h"

int main(int argc, char** argv) {
    // Drawing needs no display, also where the package is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: lantong-icons OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = folder + QStringLiteral("/lantong.png");
        if (!QDir().mkpath(folder) || !listui::Pictures::iconPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "lantong-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
