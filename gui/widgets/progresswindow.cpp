/*
 * Builds the non-modal progress dialog, which holds a caption, a bar, a read-only unwrapped memo
 * and a white side panel with a cancel link. Callers drive it through Start, then SetProgress and
 * OutS while they work, then Stop. SetProgress and OutS pump the event queue, so the window
 * repaints and takes clicks while the caller holds the main thread. Byte counts are divided by
 * 1000 and clamped to int before they reach the bar. The cancel link and Escape both run the
 * action set by SetCancelAction.
 */
#include "gui/widgets/progresswindow.h"

#include "gui/translate.h"
#include "gui/widgets/accessnames.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/plaintextedit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TForm2> Form2;
int64_t TForm2::Total = 0;

namespace {

// The bar holds int; totals are 64-bit byte counts divided by 1000.
int barValue(int64_t value)
{
    // Example: 5e12 bytes / 1000 is 5e9, above INT32_MAX, so the value becomes 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setDialogFrame(this, FrameTitleOnly);
    setModal(false);
    resize(460, 260);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    tagged(Label1, 2001);
    PB0 = new QProgressBar(this);
    PB0->setObjectName(QStringLiteral("PB0"));
    PB0->setTextVisible(false);
    Memo = new PlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setProperty("nameTag", 2000);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setAutoFillBackground(true);
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    Label4 = new QLabel(side);
    Label4->setObjectName(QStringLiteral("Label4"));
    tagged(Label4, 2003);
    Label3 = new LinkLabel(QString(), side);
    Label3->setObjectName(QStringLiteral("Label3"));
    tagged(Label3, 2002);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(Label4);
    sideLayout->addStretch(1);
    sideLayout->addWidget(Label3);

    auto* main = new QVBoxLayout;
    main->addWidget(Label1);
    main->addWidget(PB0);
    main->addWidget(Memo, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addWidget(side);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    connect(Label3, &LinkLabel::clicked, this, &TForm2::Label3Click);

    ApplyLanguage();
}

void TForm2::ApplyLanguage()
{
    setWindowTitle(QStringLiteral("Kodal ") + LpText(2000));
    Label1->setText(LpText(2001));
    Label4->setText(LpText(2003));
    Label3->setText(LpText(2002));
    NameControls(this);
}

void TForm2::OutS(const QString& text)
{
    Memo->appendPlainText(text);
    // Because events run here, a click on the cancel link can call the cancel action from inside
    // OutS, in the middle of the caller's loop.
    QApplication::processEvents();
}

void TForm2::ClearAll()
{
    PB0->setValue(PB0->minimum());
    Memo->clear();
}

void TForm2::Start(int64_t total)
{
    Total = total;
    ClearAll();
    PB0->setMinimum(0);
    // A total under 1000 bytes, or a negative one, gives a 0..0 range, which QProgressBar draws as
    // a busy indicator and not as a filled bar.
    PB0->setMaximum(std::max(0, barValue(total / 1000)));
    PB0->setValue(0);
    show();
}

void TForm2::SetProgress(int64_t value)
{
    // Out-of-range positions stick at the bar's ends instead of being ignored.
    PB0->setValue(std::clamp(barValue(value / 1000), PB0->minimum(), PB0->maximum()));
    QApplication::processEvents();
}

void TForm2::Stop()
{
    Timer1->stop();
    PB0->setValue(PB0->maximum());
    hide();
    ClearAll();
}

void TForm2::Timer1Timer()
{
    // The timer exists for the callers that start it; it has nothing to do.
}

void TForm2::SetCancelAction(std::function<void()> action)
{
    m_cancelAction = std::move(action);
}

void TForm2::Label3Click()
{
    // With no action set, the link and Escape do nothing.
    if (m_cancelAction)
        m_cancelAction();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // Escape would hide the window under its caller's feet: it cancels what
    // the caller lets cancel, and otherwise does nothing.
    if (event->key() == Qt::Key_Escape) {
        Label3Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
