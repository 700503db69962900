/*
 * Builds the about box: a title page, and a credits page whose text a timer scrolls while the box
 * is shown. The constructor lays out both pages and a close link, then translates. showEvent
 * starts the scrolling and returns to the first page on each real showing, and hideEvent stops it;
 * both pass over the system's own minimise and restore. scrollCredits does nothing unless the
 * credits page is the current one.
 */
#include "gui/widgets/aboutwindow.h"

#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/linklabel.h"

#include <QHideEvent>
#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

// Tracks the window and turns null once it is destroyed.
QPointer<TAboutForm> aboutform;

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutform"));
    resize(380, 300);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    auto* about = new QWidget;
    auto* picture = new QLabel(QStringLiteral("Kodal"), about);
    QFont big = picture->font();
    big.setPointSize(26);
    big.setBold(true);
    picture->setFont(big);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("color: white; background: qlineargradient(x1:0, y1:0, "
                                          "x2:0, y2:1, stop:0 #1f3b66, stop:1 #3d6fb0);"));
    picture->setMinimumHeight(110);
    auto* version = new QLabel(QStringLiteral("Kodal 0.93"), about);
    version->setObjectName(QStringLiteral("Version"));
    version->setAlignment(Qt::AlignCenter);
    auto* what = new QLabel(QStringLiteral("A disk cataloguer"), about);
    what->setAlignment(Qt::AlignCenter);
    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->addWidget(picture);
    aboutLayout->addWidget(version);
    aboutLayout->addWidget(what);
    aboutLayout->addStretch(1);
    Pages->addTab(about, QStringLiteral("Kodal"));

    Credits = new QTextBrowser;
    Credits->setObjectName(QStringLiteral("Credits"));
    Credits->setHtml(
        QStringLiteral("<div align=center><br><br><br><b>Kodal 0.93</b><br><br>"
                       "Catalogue images, search, HTML export and lending list<br><br>"
                       "Built with Qt, zstd and libblkid<br><br>"
                       "Thanks to everyone who translated, tested<br>and reported problems."
                       "<br><br><br><br><br><br></div>"));
    Pages->addTab(Credits, QStringLiteral("Credits"));

    // Its caption comes from string 2041 when ApplyLanguage runs TranslateForm; a click accepts
    // and closes the dialog.
    auto* close = new LinkLabel(QString(), this);
    close->setObjectName(QStringLiteral("Label1"));
    tagged(close, 2041);
    connect(close, &LinkLabel::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addWidget(close, 0, Qt::AlignRight);

    m_scroll = new QTimer(this);
    // One step every 60 ms, about 16 steps a second.
    m_scroll->setInterval(60);
    connect(m_scroll, &QTimer::timeout, this, &TAboutForm::scrollCredits);

    ApplyLanguage();
}

void TAboutForm::ApplyLanguage()
{
    // The trailing dots of that string are dropped: a caption "X..." becomes the title "X".
    setWindowTitle(LpText(3041).remove(QStringLiteral("...")));
    // The range 1000 to 20000 includes the close link's tag 2041.
    TranslateForm(this, 1000, 20000);
}

void TAboutForm::scrollCredits()
{
    if (Pages->currentWidget() != Credits)
        return;
    QScrollBar* bar = Credits->verticalScrollBar();
    // At the bottom the bar jumps back to the top, so the credits loop; when the text fits, the
    // maximum is 0 and the bar stays at 0.
    bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1);
}

void TAboutForm::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Each new showing opens on the first page.
    Pages->setCurrentIndex(0);
    m_scroll->start();
    QDialog::showEvent(event);
}

void TAboutForm::hideEvent(QHideEvent* event)
{
    // A minimise (the system's own hide) is no closing: the window keeps its
    // page, its running work and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::hideEvent(event);
        return;
    }
    m_scroll->stop();
    QDialog::hideEvent(event);
}
