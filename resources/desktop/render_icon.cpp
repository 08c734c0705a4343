// Renders the program's SVG icon as PNG files for the desktop's icon theme:
//   render_icon <icon.svg> <theme folder> <name> <size>...
// writes <theme folder>/<size>x<size>/apps/<name>.png for every size.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // At least one size must follow the three paths. Usage and size errors return 2; picture and
    // file errors return 1.
    if (argc < 5) {
        std::fputs("usage: render_icon <icon.svg> <theme folder> <name> <size>...\n", stderr);
        return 2;
    }
    const QGuiApplication app(argc, argv);
    // The picture is loaded once and rendered again for each size. A file that cannot be read as
    // SVG fails isValid.
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: %s is not a picture\n", argv[1]);
        return 1;
    }
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        // A size must be a whole number from 1 to 1024. The first bad one stops the run, but PNGs
        // for the sizes before it are already written.
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        // The transparent fill keeps whatever the SVG does not cover see-through, and render()
        // scales the picture to the whole image.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        // %2 appears twice, so one arg fills both. For example, theme "icons", name "app" and size
        // 48 give icons/48x48/apps/app.png.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // mkpath also succeeds when the folder already exists, so only a failure to create it or
        // to save the file stops the run.
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
