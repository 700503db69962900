// The question window's answers, the progress window's arithmetic, the
// splash bar, the message box test hooks, F1 on a window's help link, and
// pasting into a text box.
#include "base/globals.h"
#include "core/settings/lang.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/loadingsplash.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/plaintextedit.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using Action = std::function<void(TForm7&)>;
// Lets a std::function be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Action)

class SmallWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LP_start(); }

    void questionAnswers_data();
    void questionAnswers();
    void questionFlagsEnableControls();
    void queuedAnswersSkipTheWindow();
    void progressArithmetic();
    void splashBarGrowsFromTheRight();
    void messageBoxHooks();
    void helpKeyClicksTheHelpLink();
    void pasteTakesTextAndIgnoresAnEmptyClipboard();
};

namespace {

void click(QWidget* w)
{
    // Clicks at the centre, so a label or button gets a press inside its own area.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Runs action once the modal question is up, and returns the answer.
int ask(TForm7& form, int flags, const Action& action)
{
    // AskYesNoCancel runs a modal loop and returns only when the window closes, so the action is
    // queued first and then runs from inside that loop.
    QTimer::singleShot(0, &form, [&form, action] { action(form); });
    return form.AskYesNoCancel(QStringLiteral("Exit"), QStringLiteral("Save?"), flags);
}

} // namespace

void SmallWindowsTest::questionAnswers_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("answer");

    // Flags 7 enable yes, no and cancel. The answers are 1 for yes, 2 for no and 4 for cancel,
    // whether the button or its link label is clicked.
    QTest::newRow("yes") << 7 << Action([](TForm7& f) { click(f.Button1); }) << 1;
    QTest::newRow("no") << 7 << Action([](TForm7& f) { click(f.Button3); }) << 2;
    QTest::newRow("cancel") << 7 << Action([](TForm7& f) { click(f.Button5); }) << 4;
    QTest::newRow("yes link") << 7 << Action([](TForm7& f) { click(f.Label1); }) << 1;
    QTest::newRow("no link") << 7 << Action([](TForm7& f) { click(f.Label2); }) << 2;
    QTest::newRow("cancel link") << 7 << Action([](TForm7& f) { click(f.Label3); }) << 4;
    QTest::newRow("escape") << 7 << Action([](TForm7& f) { QTest::keyClick(&f, Qt::Key_Escape); })
                            << 4;
    // With flags 3 the cancel controls are off, but Escape still answers 4.
    QTest::newRow("escape without cancel")
        << 3 << Action([](TForm7& f) { QTest::keyClick(&f, Qt::Key_Escape); }) << 4;
    // 263 is 256 | 7, which also shows the "...for all" box. Closing the window without choosing
    // answers 0.
    QTest::newRow("closed") << 263 << Action([](TForm7& f) { f.close(); }) << 0;
    QTest::newRow("ticked, no") << 263 << Action([](TForm7& f) {
        // The box's indicator sits at its left end.
        QTest::mouseClick(f.CB, Qt::LeftButton, {}, QPoint(6, f.CB->height() / 2));
        // With the box ticked, 256 is added to the answer: no gives 258 and Escape gives 260.
        click(f.Button3);
    }) << 258;
    QTest::newRow("ticked, escape") << 263 << Action([](TForm7& f) {
        f.CB->setChecked(true);
        QTest::keyClick(&f, Qt::Key_Escape);
    }) << 260;
    QTest::newRow("ticked from the start")
        << (263 | 512) << Action([](TForm7& f) { click(f.Button1); }) << 257;
    // 512 without 256: the choice goes for all and the user may not change
    // that, so the box shows ticked (greyed out) and the answer says so.
    QTest::newRow("locked ticked box answers for all")
        << (7 | 512) << Action([](TForm7& f) { click(f.Button1); }) << 257;
    // Flags 6 switch yes off, so neither Button1 nor Label1 ends the question; only the click on
    // no does, giving 2.
    QTest::newRow("disabled yes does nothing") << 6 << Action([](TForm7& f) {
        click(f.Button1);
        click(f.Label1);
        click(f.Button3);
    }) << 2;
}

void SmallWindowsTest::questionAnswers()
{
    QFETCH(int, flags);
    QFETCH(Action, action);
    QFETCH(int, answer);
    TForm7 form;
    QCOMPARE(ask(form, flags, action), answer);
    // The answer is also kept in the static TForm7::Answer, and the window is hidden again
    // afterwards.
    QCOMPARE(TForm7::Answer, answer);
    QVERIFY(!form.isVisible());
}

void SmallWindowsTest::questionFlagsEnableControls()
{
    TForm7 form;
    // The window title and button texts come from the built-in language started in initTestCase.
    QCOMPARE(form.windowTitle(), QStringLiteral("Kodal"));
    QCOMPARE(form.Button1->text(), QStringLiteral("Yes"));
    QCOMPARE(form.CB->text(), QStringLiteral("...for all"));
    bool checked = false;
    ask(form, 3, [&checked](TForm7& f) {
        // Flags 3: yes and no are enabled, cancel and its link are not, the box is hidden, and the
        // caption and text are the ones passed to AskYesNoCancel.
        checked = f.Button1->isEnabled() && f.Label1->isEnabled() && f.Button3->isEnabled() &&
                  !f.Button5->isEnabled() && !f.Label3->isEnabled() && f.CB->isHidden() &&
                  f.lCaption->text() == QStringLiteral("Exit") &&
                  f.ltext->text() == QStringLiteral("Save?");
        f.close();
    });
    QVERIFY(checked);
    ask(form, 263, [&checked](TForm7& f) {
        // Bit 256 shows the box and enables cancel; the box starts unticked.
        checked = f.Button5->isEnabled() && !f.CB->isHidden() && !f.CB->isChecked();
        f.close();
    });
    QVERIFY(checked);
    ask(form, 7 | 512, [&checked](TForm7& f) {
        // 512 without 256 still shows the box, ticked but disabled.
        checked = !f.CB->isHidden() && f.CB->isChecked() && !f.CB->isEnabled();
        f.close();
    });
    QVERIFY(checked);
}

void SmallWindowsTest::queuedAnswersSkipTheWindow()
{
    TForm7 form;
    // Queued answers are used first in, first out, and the window is never shown. clearAnswers
    // empties the queue so later tests get the real window.
    TForm7::setNextAnswer(258);
    TForm7::setNextAnswer(1);
    QCOMPARE(form.AskYesNoCancel(QStringLiteral("a"), QStringLiteral("b"), 263), 258);
    QCOMPARE(form.AskYesNoCancel(QStringLiteral("a"), QStringLiteral("b"), 263), 1);
    QVERIFY(!form.isVisible());
    TForm7::clearAnswers();
}

void SmallWindowsTest::progressArithmetic()
{
    TForm2 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Kodal Progress"));
    // Start shows the window and stores the total in the static Total. For a total of 999 the
    // bar's maximum is 0, which makes it a bar without steps.
    form.Start(999);
    QCOMPARE(TForm2::Total, int64_t{999});
    QCOMPARE(form.PB0->maximum(), 0);
    QVERIFY(form.isVisible());

    form.Start(5000000);
    QCOMPARE(form.PB0->minimum(), 0);
    // The expected values fit one bar step per 1000 units: 5000000 gives a maximum of 5000, and
    // 1999 gives a value of 1, with the remainder dropped.
    QCOMPARE(form.PB0->maximum(), 5000);
    form.SetProgress(1999);
    QCOMPARE(form.PB0->value(), 1);
    // 2^40 is far past the total; the value is held at the bar's maximum.
    form.SetProgress(int64_t{1} << 40); // beyond the bar: it stays full
    QCOMPARE(form.PB0->value(), 5000);

    form.OutS(QStringLiteral("first"));
    form.OutS(QStringLiteral("second"));
    // Each OutS adds one line to the memo.
    QCOMPARE(form.Memo->toPlainText(), QStringLiteral("first\nsecond"));
    form.Timer1->start();
    // Stop hides the window, stops Timer1, puts the bar back to its minimum and empties the memo.
    form.Stop();
    QVERIFY(!form.isVisible());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.PB0->value(), form.PB0->minimum());
    QVERIFY(form.Memo->toPlainText().isEmpty());
}

void SmallWindowsTest::splashBarGrowsFromTheRight()
{
    TxLoading splash;
    const int full = TxLoading::BarFullWidth;
    const int right = TxLoading::BarLeft + full;
    QVERIFY(full > 0);

    splash.Start();
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.Label2->text(), QStringLiteral("Loading"));
    // The bar shape stays hidden until the first SetProgress.
    QVERIFY(!splash.Shape1->isVisible());

    splash.SetProgress(0.5);
    // The width is rounded up: (full + 1) / 2. The right edge stays at BarLeft + BarFullWidth
    // whatever the fraction, so the bar grows leftward.
    QCOMPARE(splash.Shape1->width(), (full + 1) / 2);
    QCOMPARE(splash.Shape1->x() + splash.Shape1->width(), right);
    splash.SetProgress(0.25);
    QCOMPARE(splash.Shape1->x() + splash.Shape1->width(), right);
    // 7 is above 1, and the width is held to the full width.
    splash.SetProgress(7); // out of range values stay within the frame
    QCOMPARE(splash.Shape1->width(), full);

    // The parts, text and numbers alike, are written one after another: "Music/disc " + 5 + " " +
    // true.
    splash.SetText({std::string("Music/disc "), 5, std::string(" "), true});
    QCOMPARE(splash.Label1->text(), QStringLiteral("Music/disc 5 true"));

    // Stop leaves the shape at full width starting at BarLeft, and clears the text line.
    splash.Stop();
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.Shape1->width(), full);
    QCOMPARE(splash.Shape1->x(), TxLoading::BarLeft);
    QVERIFY(splash.Label1->text().isEmpty());
}

void SmallWindowsTest::messageBoxHooks()
{
    // count is compared relative to its value on entry, because it counts every box shown in this
    // process.
    const int before = KodalMessageBox::count();
    QStringList seen;
    KodalMessageBox::setObserver([&seen](const QString& caption, const QString& text) {
        seen << caption + QLatin1Char('|') + text;
    });
    // The next show returns this answer without opening a window, and the observer still gets the
    // caption and text.
    KodalMessageBox::setNextAnswer(QMessageBox::No);
    QCOMPARE(KodalMessageBox::show(nullptr, QStringLiteral("Kodal"), QStringLiteral("Go on?"),
                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No),
             QMessageBox::No);
    QCOMPARE(KodalMessageBox::count(), before + 1);
    QCOMPARE(KodalMessageBox::lastText(), QStringLiteral("Go on?"));
    QCOMPARE(seen, QStringList{QStringLiteral("Kodal|Go on?")});
    // Cleared before the lambda's captured list goes out of scope.
    KodalMessageBox::setObserver({});

    QString value = QStringLiteral("old");
    KodalInputBox::setNextText(QStringLiteral("*.mp3"));
    QVERIFY(KodalInputBox::getText(nullptr, QStringLiteral("c"), QStringLiteral("p"), value));
    QCOMPARE(value, QStringLiteral("*.mp3"));
    KodalInputBox::setNextText(std::nullopt);
    // With nullopt queued, getText returns false and leaves value as it was.
    QVERIFY(!KodalInputBox::getText(nullptr, QStringLiteral("c"), QStringLiteral("p"), value));
    QCOMPARE(value, QStringLiteral("*.mp3"));

    KodalFolderDialog::setNextFolder(QStringLiteral("/media/cdrom"));
    QCOMPARE(KodalFolderDialog::choose(nullptr, QStringLiteral("c"), QString()),
             std::optional<QString>(QStringLiteral("/media/cdrom")));
}

void SmallWindowsTest::helpKeyClicksTheHelpLink()
{
    // The F1 handling works for any window; it finds the link by the object name "helpbutton".
    InstallHelpKey();
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* link = new LinkLabel(QStringLiteral("[Help]"), &window);
    link->setObjectName(QStringLiteral("helpbutton"));
    layout->addWidget(edit);
    layout->addWidget(link);
    int clicks = 0;
    connect(link, &LinkLabel::clicked, this, [&clicks] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // F1 is sent to the focused line edit, not to the link, so the key has to pass from the
    // focused control to the help link.
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_F1);
    QCOMPARE(clicks, 1);
    // Shift+F1 does not count as the help key.
    QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
    QCOMPARE(clicks, 1);
    // A help link that is off (no help file) is not clicked.
    link->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_F1);
    QCOMPARE(clicks, 1);
}

void SmallWindowsTest::pasteTakesTextAndIgnoresAnEmptyClipboard()
{
    PlainTextEdit edit;
    edit.setPlainText(QStringLiteral("disc "));
    edit.moveCursor(QTextCursor::End);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // What an unowned X clipboard looks like: data without a single format.
    clipboard->setMimeData(new QMimeData);
    QVERIFY(!edit.canPaste());
    // With nothing to paste, Ctrl+V leaves the text as it was.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.toPlainText(), QStringLiteral("disc "));

    clipboard->setText(QStringLiteral("seventeen"));
    QVERIFY(edit.canPaste());
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // The pasted text goes in at the cursor, which was moved to the end.
    QCOMPARE(edit.toPlainText(), QStringLiteral("disc seventeen"));
}

QTEST_MAIN(SmallWindowsTest)
#include "small_windows_test.moc"
