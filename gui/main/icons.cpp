/*
 * Supplies the main window's icons. KodalIcon asks the desktop theme for a freedesktop name and
 * falls back to a bundled SVG drawn by SvgIconEngine, keeping each result per name pair.
 * fileTypeIcon maps a file-type number to one such pair. The engine draws the SVG straight into
 * the rectangle it is asked for, so each size and scale is rendered from the vector picture and
 * not stretched from a bitmap.
 */
#include "gui/main/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Renders the picture at the size asked, so it stays sharp at 200 %.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString& file) : m_file(file) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The renderer is built from the file on each paint. A disabled icon is drawn at 40 %
        // opacity, and save/restore keeps that opacity out of the caller's painter.
        QSvgRenderer renderer(m_file);
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        renderer.render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // The image is made in device pixels: a 32×32 icon at scale 2.0 becomes 64×64, and setting
        // the device pixel ratio below makes it lay out as 32×32 again.
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own scope, so it has finished with the image before
            // setDevicePixelRatio and fromImage use it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(&painter, image.rect(), mode, state);
        }
        image.setDevicePixelRatio(scale);
        return QPixmap::fromImage(image);
    }

    // Any size asked for is reported as available, because the vector picture can be drawn at any
    // size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(m_file); }
    QString key() const override { return QStringLiteral("KodalSvg"); }

private:
    QString m_file;
};

} // namespace

QIcon KodalIcon(const char* themeName, const char* own)
{
    // Lives for the whole process: the first icon made for a theme/own pair is returned on every
    // later call with that pair.
    static QHash<QString, QIcon> cache;
    const QString key = QLatin1String(themeName) + QLatin1Char('|') + QLatin1String(own);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // The fallback reads the resource ":/icons/<own>.svg". QIcon::fromTheme returns it when the
    // current theme has no icon called themeName.
    const QIcon bundled(new SvgIconEngine(QStringLiteral(":/icons/") + QLatin1String(own) +
                                          QStringLiteral(".svg")));
    const QIcon icon = QIcon::fromTheme(QLatin1String(themeName), bundled);
    cache.insert(key, icon);
    return icon;
}

QIcon fileTypeIcon(int32_t number)
{
    // Numbers 2 and 8, negative numbers and any number above 12 get the default, generic file
    // icon.
    switch (number) {
    case 0:
        return KodalIcon("folder", "folder");
    case 1:
        return KodalIcon("application-x-executable", "file-executable");
    case 3:
        return KodalIcon("audio-x-generic", "file-audio");
    case 4:
        return KodalIcon("package-x-generic", "file-archive");
    case 5:
        return KodalIcon("x-office-spreadsheet", "file-spreadsheet");
    case 6:
        return KodalIcon("x-office-document", "file-document");
    case 7:
        return KodalIcon("video-x-generic", "file-video");
    case 9:
        return KodalIcon("text-html", "file-html");
    case 10:
        return KodalIcon("image-x-generic", "file-image");
    case 11:
        return KodalIcon("application-x-sharedlib", "file-system");
    case 12:
        return KodalIcon("text-x-generic", "file-text");
    default:
        return KodalIcon("application-octet-stream", "file-other");
    }
}
