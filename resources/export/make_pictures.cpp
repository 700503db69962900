// Draws the four pictures of the export templates (img/): they were made once
// with this and committed; it is not part of the build. To draw them again:
//   g++ -std=c++20 -fPIC make_pictures.cpp -o make_pictures $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./make_pictures     (writes the JPEGs into the current folder)
#include <QConicalGradient>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

// Draws one disc centred at c with radius r, in this order: a soft shadow, a silver body whose
// rainbow sheen is rotated by angle degrees, faint tracks, a rim and a hub. alpha scales the
// opacity of all of it.
static void disc(QPainter& p, QPointF c, double r, double angle, double alpha = 1.0)
{
    // The state is saved so that the opacity, pens and brushes set here are undone by the restore
    // at the end and do not reach later drawing.
    p.save();
    p.setOpacity(alpha);
    // soft shadow
    QRadialGradient sh(c + QPointF(r * 0.06, r * 0.1), r * 1.12);
    // With no stop below 0.85, the shadow is evenly dark out to 85% of its radius and then fades
    // to clear at 1.12r. It is offset down and right, so only a crescent shows past the body.
    sh.setColorAt(0.85, QColor(0, 0, 0, 90));
    sh.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sh);
    p.drawEllipse(c + QPointF(r * 0.06, r * 0.1), r * 1.12, r * 1.12);
    // silver body with a rainbow sheen
    QConicalGradient g(c, angle);
    const QColor stops[] = {QColor("#dfe6f2"), QColor("#b9d3f5"), QColor("#f3d9ef"),
                            QColor("#fdf0c9"), QColor("#c9f0e4"), QColor("#dfe6f2"),
                            QColor("#a9bcdc"), QColor("#e9d5f6"), QColor("#dfe6f2")};
    // Nine stops land at 0, 0.125 … 1. The first and last colours are equal, so there is no seam
    // where the conical gradient wraps around.
    for (int i = 0; i < 9; ++i)
        g.setColorAt(i / 8.0, stops[i]);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    // tracks
    p.setBrush(Qt::NoBrush);
    // The ring radii run 0.45r, 0.52r … 0.94r, eight rings. The pen width follows r, so the tracks
    // look the same at any disc size.
    for (double k = 0.45; k < 0.97; k += 0.07) {
        p.setPen(QPen(QColor(255, 255, 255, 40), r * 0.006));
        p.drawEllipse(c, r * k, r * k);
    }
    p.setPen(QPen(QColor(120, 135, 165, 160), r * 0.02));
    p.drawEllipse(c, r, r);
    // hub
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    // A translucent band out to 0.34r comes first, then a solid centre of 0.2r. hole() later opens
    // 0.12r of that centre.
    p.drawEllipse(c, r * 0.34, r * 0.34);
    p.setBrush(QColor("#9aaacb"));
    p.drawEllipse(c, r * 0.2, r * 0.2);
    p.restore();
}

// Paints the centre hole of a disc drawn with the same c and r by filling 0.12r with bg. It must
// come after disc(), and it leaves its pen and brush set on the painter.
static void hole(QPainter& p, QPointF c, double r, const QColor& bg)
{
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawEllipse(c, r * 0.12, r * 0.12);
}

static bool save(const QImage& img, const char* name)
{
    // The image is written as JPEG at quality 84. A line with its name, size and outcome is then
    // printed.
    const bool ok = img.save(name, "JPG", 84);
    std::printf("%s %dx%d %s\n", name, img.width(), img.height(), ok ? "ok" : "FAILED");
    return ok;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QColor navy("#18223a");

    { // top0: the logo, shown round at 40 px
        // A disc of radius 46 in a 128 px square leaves an 18 px margin on every side.
        QImage img(128, 128, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient bg(QPointF(48, 40), 110);
        bg.setColorAt(0, QColor("#34508a"));
        bg.setColorAt(1, navy);
        p.fillRect(img.rect(), bg);
        disc(p, QPointF(64, 64), 46, 35);
        hole(p, QPointF(64, 64), 46, navy);
        p.end();
        save(img, "top0.jpg");
    }
    { // left: background of the left header and the list's search bar
        QImage img(640, 128, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient bg(0, 0, 640, 128);
        bg.setColorAt(0, QColor("#141d33"));
        bg.setColorAt(1, QColor("#1f2e52"));
        p.fillRect(img.rect(), bg);
        p.setPen(Qt::NoPen);
        // The dots sit every 16 px, and every other row is shifted by 8 px. Their alpha is 10 to
        // 18 from (x*7+y*3)%9: at x=8, y=8 that gives 80%9=8, so alpha 18.
        for (int y = 8; y < 128; y += 16)
            for (int x = 8 + (y / 16 % 2) * 8; x < 640; x += 16) {
                p.setBrush(QColor(255, 255, 255, 10 + (x * 7 + y * 3) % 9));
                p.drawEllipse(QPointF(x, y), 1.1, 1.1);
            }
        p.end();
        save(img, "left.jpg");
    }
    { // top1: the title band, discs fading in at the right
        QImage img(1600, 128, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient bg(0, 0, 1600, 0);
        bg.setColorAt(0, QColor("#1f2d4d"));
        bg.setColorAt(0.6, QColor("#24396a"));
        bg.setColorAt(1, QColor("#2c4a86"));
        p.fillRect(img.rect(), bg);
        p.setBrush(Qt::NoBrush);
        // There are three ring sets at x 1180, 1350 and 1520, with y at 40, 94 and 40. Each set
        // has radii 30 to 147 in steps of 9, fourteen rings, and each set is a little more opaque
        // than the one to its left.
        for (int i = 0; i < 3; ++i) {
            const QPointF c(1180 + i * 170, 64 + (i % 2 ? 30 : -24));
            for (double r = 30; r < 150; r += 9) {
                p.setPen(QPen(QColor(190, 210, 255, 16 + i * 4), 1.2));
                p.drawEllipse(c, r, r);
            }
        }
        p.end();
        save(img, "top1.jpg");
    }
    { // top2: the start page's picture, a small stack of discs at dusk
        QImage img(960, 480, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient bg(0, 0, 0, 480);
        bg.setColorAt(0, QColor("#22335c"));
        bg.setColorAt(0.55, QColor("#3c5a95"));
        bg.setColorAt(1, QColor("#f0b866"));
        p.fillRect(img.rect(), bg);
        QRadialGradient glow(QPointF(700, 420), 420);
        glow.setColorAt(0, QColor(255, 214, 150, 120));
        glow.setColorAt(1, QColor(255, 214, 150, 0));
        p.fillRect(img.rect(), glow);
        // a shelf of cases
        p.setPen(Qt::NoPen);
        const QColor cases[] = {QColor("#2b3f6b"), QColor("#33508a"), QColor("#4569a8"),
                                QColor("#2f4778"), QColor("#e0a04a"), QColor("#3a5d99"),
                                QColor("#2a3d66")};
        // The seven cases are 26 px wide at a 34 px pitch. Their tops step down by (i%3)*6 while
        // their heights shrink by the same amount, so every case ends on the shelf at y=400.
        for (int i = 0; i < 7; ++i) {
            p.setBrush(cases[i]);
            p.drawRoundedRect(QRectF(70 + i * 34, 150 + (i % 3) * 6, 26, 250 - (i % 3) * 6), 3, 3);
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawRect(QRectF(74 + i * 34, 180 + (i % 3) * 6, 18, 4));
        }
        p.setBrush(QColor(10, 16, 30, 120));
        p.drawRect(QRectF(50, 400, 860, 10));
        // The larger disc is drawn first, so the smaller one overlaps it. Each hole is filled with
        // a fixed colour, not with the gradient beneath it.
        disc(p, QPointF(520, 255), 150, 20);
        hole(p, QPointF(520, 255), 150, QColor("#35528c"));
        disc(p, QPointF(735, 300), 105, 140);
        hole(p, QPointF(735, 300), 105, QColor("#4a6aa2"));
        p.end();
        save(img, "top2.jpg");
    }
    return 0;
}
