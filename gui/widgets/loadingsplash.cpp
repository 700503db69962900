/*
 * Builds and drives the start-up splash, a fixed 320x200 frameless window that paints its own
 * gradient and name, with a bar (Shape1) inside a frame (Shape2) and two text lines. Callers go
 * Start, then any SetProgress and SetText calls, then Stop. Each of these pumps the event queue so
 * that the splash repaints while the loading loop holds the main thread. The bar's full width and
 * left edge are static and come from the first instance, so SetProgress measures from them and not
 * from the bar's current, already resized geometry.
 */
#include "gui/widgets/loadingsplash.h"

#include "base/globals.h"
#include "base/logs.h"
#include "gui/translate.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <cmath>

QPointer<TxLoading> xLoading;
// -1 means not yet measured; the first constructor replaces it.
int TxLoading::BarFullWidth = -1;
int TxLoading::BarLeft = 0;

namespace {

constexpr int SplashWidth = 320;
constexpr int SplashHeight = 200;

// A Windows colour value (0xBBGGRR) as a Qt colour.
QColor fromTColor(int tcolor)
{
    // The low byte is red: 0x0000FF gives red 255, green 0, blue 0.
    return QColor(tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF);
}

} // namespace

TxLoading::TxLoading(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("xLoading"));
    setFixedSize(SplashWidth, SplashHeight);

    Shape2 = new QFrame(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(20, 150, 280, 12);
    Shape2->setStyleSheet(
        QStringLiteral("#Shape2 { border: 1px solid #2b4a78; background: white; }"));
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(22, 152, 276, 8);
    // In preview mode the bar colour is given in the Windows byte order and converted; otherwise a
    // fixed blue is used.
    const QColor bar = PreviewMode ? fromTColor(4643583) : QColor(0x3a, 0x7b, 0xd5);
    Shape1->setStyleSheet(
        QStringLiteral("#Shape1 { background: %1; border: none; }").arg(bar.name()));
    // Both statics come from the bar's initial geometry, 276 wide at x 22, before any SetProgress
    // has resized it.
    if (BarFullWidth < 0) {
        BarFullWidth = Shape1->width();
        BarLeft = Shape1->x();
    }

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(20, 112, 280, 18);
    Label2->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 130, 280, 18);
    Label1->setStyleSheet(QStringLiteral("color: white;"));
    Label3 = new QLabel(QStringLiteral("v 0.93"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(250, 176, 60, 16);
    Label3->hide();

    ApplyLanguage();
}

void TxLoading::ApplyLanguage()
{
    Label2->setText(LpText(2010));
}

void TxLoading::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QWidget::showEvent(event);
        return;
    }
    // On each new showing the status text is fetched again, so a language change made since
    // construction is shown, and the window is centred on the primary screen.
    Label2->setText(LpText(2010));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

// The whole window is painted on each call, and the bar, frame and labels are drawn over it.
void TxLoading::paintEvent(QPaintEvent*)
{
    // The background picture: a calm gradient with the program's name.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1f, 0x3b, 0x66));
    g.setColorAt(1, QColor(0x3d, 0x6f, 0xb0));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 230));
    QFont title = font();
    title.setPointSize(28);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(20, 30, 280, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kodal"));
    QFont small = font();
    small.setPointSize(9);
    p.setFont(small);
    p.drawText(QRect(22, 82, 280, 20), Qt::AlignLeft, QStringLiteral("disk cataloguer"));
}

void TxLoading::Start()
{
    // The bar and text are reset before show(), so the first frame never shows what a previous run
    // left.
    SetProgress(0);
    Label1->clear();
    QApplication::processEvents();
    show();
}

void TxLoading::SetProgress(double fraction)
{
    if (!(fraction >= 0)) // also NaN
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    // Example: full width 276 and fraction 0.25 give a width of 69 at x 22+276-69=229, so the
    // right edge stays at 298.
    const int width = static_cast<int>(std::lround(BarFullWidth * fraction));
    Shape1->setGeometry(BarLeft + BarFullWidth - width, Shape1->y(), width, Shape1->height());
    // Below about 0.0018 (half a pixel of 276) the width rounds to 0 and the bar is hidden.
    Shape1->setVisible(width > 0);
    QApplication::processEvents();
}

void TxLoading::SetText(const TValueList& values)
{
    Label1->setText(QString::fromStdString(FormatValuesWithVariants(values, "")));
    // Pumping events makes the new text paint at once, though the caller keeps the thread.
    QApplication::processEvents();
}

void TxLoading::Stop()
{
    // The bar is filled and the text cleared before close(), so a last repaint shows the finished
    // state.
    SetProgress(1);
    Label1->clear();
    QApplication::processEvents();
    close();
}
