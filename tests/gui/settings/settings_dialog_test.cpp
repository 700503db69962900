// The settings dialog driven as a user would: each page's controls write
// their keys and show them again, Cancel and Escape change nothing, Ok applies
// and closes while Apply stays, a new language retranslates every window at
// once, the double-click list, and the refusal of BStype.
#include "base/globals.h"
#include "base/logs.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/lending/borrowerswindow.h"
#include "gui/main/mainwindow.h"
#include "gui/settings/settingsdialog.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "tests/gui/windowkit.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <functional>

using windowkit::click;
using windowkit::tick;

// Each test gets a fresh temporary root, so settings and lending files are new, plus a new main
// window that owns the borrowers window and this dialog.
class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void controlsRoundTripTheirKeys();
    void cancelAndEscapeWriteNothing();
    void okClosesAndApplyStays();
    void newLanguageRetranslatesEveryWindow();
    void doubleClickListFollowsTheActionTable();
    void bstypeIsRefusedWhileDisksShareAName();
    void delayLabelAndImagesFolderControls();
    void everyControlIsNamed();

private:
    // Matches whole lines in the buffered log held in memory, so the text must equal a logged line
    // exactly.
    bool logged(const char* line) const
    {
        return std::find(RunLog.Buffer.begin(), RunLog.Buffer.end(), line) != RunLog.Buffer.end();
    }

    std::unique_ptr<windowkit::Root> m_root;
    TForm5* m_dialog = nullptr;
};

void SettingsDialogTest::init()
{
    m_root = std::make_unique<windowkit::Root>();
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root->path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    // LP_start runs before the windows are built and again in cleanup, around each test's language
    // changes.
    LP_start();
    // The main window loads the settings and opens the lending store.
    Form3 = new TForm3;
    Bform = new TBform(Form3);
    m_dialog = Form5 = new TForm5(Form3);
    KodalMessageBox::clearAnswers();
}

void SettingsDialogTest::cleanup()
{
    // Deleting the main window also deletes the dialogs it owns, so the remaining pointers are
    // only cleared.
    delete Form3; // owns the dialogs
    Form3 = nullptr;
    Form5 = nullptr;
    Bform = nullptr;
    m_dialog = nullptr;
    // The lending store and settings are closed and the log flushed before the root is released at
    // the end.
    EndBS();
    ConfEnd();
    LP_start();
    LogFlush(RunLog, true, false);
    m_root.reset();
}

namespace {

std::string stored(const char* key, bool lending)
{
    const KvsVariant v = lending ? BSReadValue(key, {}) : ConfReadValue(key, {});
    return variantToText(v, "<none>");
}

// Picks an item by its exact text; if it is missing, QVERIFY2 reports the text and returns from
// this helper only, so the index is left unchanged.
void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

} // namespace

// Drives each row of the table in turn: bring its page to the front, change the control, Apply,
// check the stored text, write a different value straight into the store, then reset changes and
// check the control shows that value, proving the dialog reads the store again.
void SettingsDialogTest::controlsRoundTripTheirKeys()
{
    using Show = std::function<QString(TForm5&)>;
    // Builds a Show that reports a check box through a pointer to the dialog member, as "ticked"
    // or "clear".
    const auto checked = [](QCheckBox* TForm5::*box) {
        return Show([box](TForm5& f) { return (f.*box)->isChecked() ? "ticked" : "clear"; });
    };
    struct Row
    {
        const char* control;
        const char* key;
        bool lending;
        std::function<void(TForm5&)> change; // what the user does
        std::string written;                 // the key after [Apply]
        KvsVariant other;                    // put into the store next
        Show shown;                          // the control after [reset changes]
        // What shown must return after the reset.
        QString readBack;
    };
    // Worked rows: startup/wizard writes "0" and shows the stored int 256 as ticked; the style
    // "winxp", the help file "KODAL NIL EN.HLP" and the pack "russian" come back as the listed
    // item's spelling; winslash shows a stored false as ticked; the double-click key stores a
    // number that is not the row index (Properties..., the last of 15 rows, writes 52);
    // TrackBar1's End key moves to 15.
    const Row rows[] = {
        {"CheckBox1", "startup/load all images", false, [](TForm5& f) { tick(f.CheckBox1); },
         "False", boolVariant(true), checked(&TForm5::CheckBox1), "ticked"},
        {"CheckBox3", "startup/wizard", false, [](TForm5& f) { tick(f.CheckBox3); }, "0",
         intVariant(256), checked(&TForm5::CheckBox3), "ticked"},
        {"CheckBox10", "\\Bsystem\\Check", true, [](TForm5& f) { tick(f.CheckBox10); }, "False",
         boolVariant(true), checked(&TForm5::CheckBox10), "ticked"},
        {"RadioGroup1", "OnExit/Changes", false, [](TForm5& f) { tick(f.RadioItems[2]); }, "2",
         intVariant(1), [](TForm5& f) { return QString::number(f.RadioItems[1]->isChecked()); },
         "1"},
        {"CheckBox4", "windows/main/SortTree", false, [](TForm5& f) { tick(f.CheckBox4); }, "False",
         boolVariant(true), checked(&TForm5::CheckBox4), "ticked"},
        {"CheckBox6", "Windows/Main/Tree/ShowRoot", false, [](TForm5& f) { tick(f.CheckBox6); },
         "False", boolVariant(true), checked(&TForm5::CheckBox6), "ticked"},
        {"CheckBox7", "windows/main/Tree/ShowLines", false, [](TForm5& f) { tick(f.CheckBox7); },
         "False", boolVariant(true), checked(&TForm5::CheckBox7), "ticked"},
        {"CheckBox8", "windows/main/Tree/ShowButtons", false, [](TForm5& f) { tick(f.CheckBox8); },
         "False", boolVariant(true), checked(&TForm5::CheckBox8), "ticked"},
        {"CheckBox16", "windows/main/Tree/Hint", false, [](TForm5& f) { tick(f.CheckBox16); },
         "False", boolVariant(true), checked(&TForm5::CheckBox16), "ticked"},
        {"CheckBox2", "windows/main/TurnVisible", false, [](TForm5& f) { tick(f.CheckBox2); },
         "False", boolVariant(true), checked(&TForm5::CheckBox2), "ticked"},
        {"CheckBox9", "windows/main/V0/HotTrack", false, [](TForm5& f) { tick(f.CheckBox9); },
         "True", boolVariant(false), checked(&TForm5::CheckBox9), "clear"},
        {"CheckBox11", "windows/main/V0/RowSelect", false, [](TForm5& f) { tick(f.CheckBox11); },
         "True", boolVariant(false), checked(&TForm5::CheckBox11), "clear"},
        {"CheckBox12", "windows/main/V0/GridLines", false, [](TForm5& f) { tick(f.CheckBox12); },
         "True", boolVariant(false), checked(&TForm5::CheckBox12), "clear"},
        {"CheckBox17", "windows/main/V0/Hint.OnlyComment", false,
         [](TForm5& f) { tick(f.CheckBox17); }, "True", boolVariant(false),
         checked(&TForm5::CheckBox17), "clear"},
        {"CheckBox15", "windows/main/V0/Hint", false, [](TForm5& f) { tick(f.CheckBox15); },
         "False", boolVariant(true), checked(&TForm5::CheckBox15), "ticked"},
        {"CheckBox20", "windows/main/CalcDirSize", false, [](TForm5& f) { tick(f.CheckBox20); },
         "False", boolVariant(true), checked(&TForm5::CheckBox20), "ticked"},
        {"ComboBox2", "windows/main/V0/DoubleClickAction", false,
         [](TForm5& f) { choose(f.ComboBox2, QStringLiteral("Properties...")); }, "52",
         intVariant(31), [](TForm5& f) { return f.ComboBox2->currentText(); }, "Audacious - Play"},
        {"ComboBox1", "Main/StyleName", false,
         [](TForm5& f) { choose(f.ComboBox1, QStringLiteral("Light Blue")); }, "Light Blue",
         textVariant("winxp"), [](TForm5& f) { return f.ComboBox1->currentText(); }, "WinXP"},
        {"CheckBox13", "windows/main/Hint.Follow", false, [](TForm5& f) { tick(f.CheckBox13); },
         "True", boolVariant(false), checked(&TForm5::CheckBox13), "clear"},
        {"TrackBar1", "windows/main/Hint.DelayValue", false,
         [](TForm5& f) { QTest::keyClick(f.TrackBar1, Qt::Key_End); }, "15", intVariant(3),
         [](TForm5& f) { return QString::number(f.TrackBar1->value()); }, "3"},
        {"CheckBox14", "windows/main/Hint.Delay", false, [](TForm5& f) { tick(f.CheckBox14); },
         "False", boolVariant(true), checked(&TForm5::CheckBox14), "ticked"},
        {"LPcombo", "main/language pack", false,
         [](TForm5& f) { choose(f.LPcombo, QStringLiteral("Default")); }, "Default",
         textVariant("russian"), [](TForm5& f) { return f.LPcombo->currentText(); }, "Russian"},
        {"HelpLPcombo", "paths/Help path", false,
         [](TForm5& f) { f.HelpLPcombo->setCurrentIndex(-1); }, "", textVariant("KODAL NIL EN.HLP"),
         [](TForm5& f) { return f.HelpLPcombo->currentText(); }, "Kodal nil en.hlp"},
        {"Edit2", "Paths/Images", false,
         [](TForm5& f) {
             f.Edit2->clear();
             QTest::keyClicks(f.Edit2, QString::fromStdString(RootFolder));
         },
         RootFolder, textVariant("Images"), [](TForm5& f) { return f.Edit2->text(); }, "Images"},
        {"CheckBox5", "main/winslash", false, [](TForm5& f) { tick(f.CheckBox5); }, "True",
         boolVariant(false), checked(&TForm5::CheckBox5), "ticked"},
        {"CheckBox18", "Main/BlockAutoRun/Main", false, [](TForm5& f) { tick(f.CheckBox18); },
         "True", boolVariant(false), checked(&TForm5::CheckBox18), "clear"},
        {"CheckBox19", "Main/BlockAutoRun/Create", false, [](TForm5& f) { tick(f.CheckBox19); },
         "False", boolVariant(true), checked(&TForm5::CheckBox19), "ticked"},
        {"ChooseBStype", "\\Bsystem\\BStype", true,
         [](TForm5& f) { click(f.findChild<QLabel*>("ChooseBStypeText")); }, "True",
         boolVariant(false), checked(&TForm5::ChooseBStype), "clear"},
    };

    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    // The rows share one dialog, so each change sits on top of the states the earlier rows left.
    for (const Row& row : rows) {
        // The page holding the control comes to the front, as a user would bring it.
        QWidget* control = m_dialog->findChild<QWidget*>(row.control);
        QVERIFY2(control, row.control);
        for (int page = 0; page < m_dialog->Ops->count(); ++page)
            if (m_dialog->Ops->widget(page)->isAncestorOf(control))
                m_dialog->Ops->setCurrentIndex(page);
        row.change(*m_dialog);
        // Apply writes the keys but keeps the dialog open.
        click(m_dialog->Label10); // [Apply]
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(stored(row.key, row.lending), row.written);

        // Written behind the dialog's back, so only a fresh read of the store can bring it into
        // the control.
        if (row.lending)
            BSWriteValue(row.key, row.other);
        else
            ConfWriteValue(row.key, row.other);
        click(m_dialog->Label7); // [reset changes]
        QCOMPARE(row.shown(*m_dialog), row.readBack);
    }
}

// Changes controls on several pages, then leaves by Escape in the first round and by Cancel in the
// second; each time nothing stored, no ApplyConf line and no language switch may follow.
void SettingsDialogTest::cancelAndEscapeWriteNothing()
{
    // Every key the dialog edits, as stored now.
    const char* keys[] = {"startup/load all images",
                          "startup/wizard",
                          "OnExit/Changes",
                          "windows/main/SortTree",
                          "windows/main/V0/HotTrack",
                          "windows/main/V0/DoubleClickAction",
                          "Main/StyleName",
                          "windows/main/Hint.DelayValue",
                          "main/language pack",
                          "paths/Help path",
                          "Paths/Images",
                          "main/winslash",
                          "Main/BlockAutoRun/Main"};
    // The settings keys plus three lending keys, read the same way before and after.
    const auto snapshot = [&keys] {
        QStringList values;
        for (const char* key : keys)
            values << QString::fromStdString(stored(key, false));
        for (const char* key : {"\\Bsystem\\Check", "\\Bsystem\\BStype", "\\Bsystem\\CheckTime"})
            values << QString::fromStdString(stored(key, true));
        return values;
    };
    const QStringList before = snapshot();
    // The lending file's bytes are compared as well, so a rewrite with equal values would still
    // show up.
    const QByteArray lendingFile = [] {
        QFile f(QString::fromStdString(LendingFile));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    for (const bool escape : {true, false}) {
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        tick(m_dialog->CheckBox1);
        tick(m_dialog->CheckBox10);
        tick(m_dialog->RadioItems[1]);
        m_dialog->ComboBox2->setCurrentIndex(5);
        m_dialog->ComboBox1->setCurrentIndex(0);
        m_dialog->LPcombo->setCurrentIndex(m_dialog->LPcombo->findText("Russian"));
        m_dialog->Edit2->setText(m_root->path());
        tick(m_dialog->CheckBox5);
        if (escape)
            QTest::keyClick(m_dialog, Qt::Key_Escape);
        else
            click(m_dialog->Label1); // [Cancel]
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QCOMPARE(snapshot(), before);
        QVERIFY(!logged("Options.ApplyConf()"));
        // Russian was chosen but not applied, so the pack string stays English.
        QCOMPARE(QString::fromStdString(LP_String(3000)), QStringLiteral("File"));
    }
    QFile f(QString::fromStdString(LendingFile));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), lendingFile);
    // Shown twice, counted twice; the next show forgets what was left.
    QCOMPARE(variantToInt32(StatGet("OPS", intVariant(0)), 0), 2);
    m_dialog->show();
    QVERIFY(m_dialog->CheckBox1->isChecked());
    m_dialog->hide();
}

// Apply must log its whole sequence and keep the dialog open; Enter acts as Ok, applying and
// closing with Accepted.
void SettingsDialogTest::okClosesAndApplyStays()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QCOMPARE(m_dialog->Ops->currentIndex(), 0);
    m_dialog->Ops->setCurrentIndex(3);
    click(m_dialog->Label10); // [Apply]
    QVERIFY(m_dialog->isVisible());
    QVERIFY(logged("Options.Ok/Apply key press()"));
    QVERIFY(logged("Options.ApplyConf() end"));
    QVERIFY(logged("ConfApply()"));
    QVERIFY(logged("UpdateStyle()"));
    QVERIFY(logged("Options.Ok/Apply key press() End"));

    // Cleared so the checks below see only what the Ok press logged.
    RunLog.Buffer.clear();
    tick(m_dialog->CheckBox9);
    QTest::keyClick(m_dialog, Qt::Key_Return); // Enter is [Ok]
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(ConfReadBool("windows/main/V0/HotTrack", false));
    QVERIFY(logged("Options.Ok/Apply key press() End"));
    // Nothing changed in the lending reminders, so they were left alone.
    QVERIFY(!logged("Do_remind"));

    // The page last seen stays in front.
    m_dialog->show();
    QCOMPARE(m_dialog->Ops->currentIndex(), 3);
    click(m_dialog->Label3); // [Ok]
    QVERIFY(!m_dialog->isVisible());
}

// Applying a new pack retranslates the main window's menu and actions, this dialog and the
// borrowers window at once, and stores the pack's name.
void SettingsDialogTest::newLanguageRetranslatesEveryWindow()
{
    QCOMPARE(Form3->menuBar()->actions().value(0)->text(), QStringLiteral("&File"));
    m_dialog->show();
    choose(m_dialog->LPcombo, QStringLiteral("Russian"));
    QVERIFY(
        m_dialog->findChild<QLabel*>("StaticText1")->text().contains(QStringLiteral("Русский")));
    click(m_dialog->Label10); // [Apply]
    QCOMPARE(Form3->menuBar()->actions().value(0)->text(), QStringLiteral("&Файл"));
    QCOMPARE(Form3->Changesettings1->text(), QStringLiteral("&Изменить настройки..."));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(m_dialog->Ops->tabText(0), QStringLiteral("Основные"));
    QCOMPARE(Bform->windowTitle(), QStringLiteral("Должники"));
    QCOMPARE(QString::fromStdString(ConfReadText("main/language pack", "")),
             QStringLiteral("Russian"));
    // The double-click rows speak the new language and keep their choice.
    QCOMPARE(m_dialog->ComboBox2->currentIndex(), 0);
    QCOMPARE(m_dialog->ComboBox2->currentText(),
             QString::fromStdString(LP_String(3300) + " - " + LP_String(3301)));
    // The translated dialog must not shrink below this size.
    QVERIFY(m_dialog->width() >= 482 && m_dialog->height() >= 292);

    // A screenshot goes to the folder set by KODAL_SCREENSHOT_DIR.
    QDir().mkpath(QStringLiteral(KODAL_SCREENSHOT_DIR));
    QVERIFY(m_dialog->grab().save(QStringLiteral(KODAL_SCREENSHOT_DIR "/settings-russian.png")));

    // Choosing Default and pressing Ok must bring the English menu back.
    choose(m_dialog->LPcombo, QStringLiteral("Default"));
    click(m_dialog->Label3); // [Ok]
    QCOMPARE(Form3->menuBar()->actions().value(0)->text(), QStringLiteral("&File"));
}

// The list must show these 15 rows in this order.
void SettingsDialogTest::doubleClickListFollowsTheActionTable()
{
    m_dialog->show();
    QStringList rows;
    for (int i = 0; i < m_dialog->ComboBox2->count(); ++i)
        rows << m_dialog->ComboBox2->itemText(i);
    QCOMPARE(rows, (QStringList{
                       "File manager - Open", "File manager - Show", "far2l - Open", "far2l - View",
                       "far2l - Edit", "far2l - Open current folder", "Audacious - Play",
                       "Audacious - Play current folder", "Audacious - Play current image",
                       "Double Commander - Open", "Double Commander - Open current folder",
                       "Text (filenames) - Add to clipboard",
                       "Text (filenames) - Copy to clipboard", "Delete", "Properties..."}));
    QCOMPARE(m_dialog->ComboBox2->currentText(), QStringLiteral("File manager - Open")); // 11

    // A stored action in no row: nothing is chosen, and Ok keeps the stored number.
    ConfWriteInt("windows/main/V0/DoubleClickAction", 77);
    click(m_dialog->Label7);
    QCOMPARE(m_dialog->ComboBox2->currentIndex(), -1);
    click(m_dialog->Label3);
    QCOMPARE(ConfReadInt("windows/main/V0/DoubleClickAction", 0), 77);
}

void SettingsDialogTest::bstypeIsRefusedWhileDisksShareAName()
{
    // Two disks in different folders, both named "disc", each get a lending record.
    for (const char* disk : {"Music\\disc", "Video\\disc"}) {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        LendDisk(2, "Ann");
    }
    const QString refusal = QString::fromUtf8(
        "Невозможно включить эту опцию.\nНекоторые одноименные диски содержат записи о должниках.");
    m_dialog->show();
    m_dialog->Ops->setCurrentIndex(5);
    const int boxes = KodalMessageBox::count();
    // The answer is queued so the refusal box closes without a user.
    KodalMessageBox::setNextAnswer(QMessageBox::Ok);
    tick(m_dialog->ChooseBStype);
    QVERIFY(!m_dialog->ChooseBStype->isChecked());
    QCOMPARE(KodalMessageBox::count(), boxes + 1);
    QCOMPARE(KodalMessageBox::lastText(), refusal);

    // A stored true is refused the same way when the dialog fills itself.
    BSWriteValue(BS_PATH_BSTYPE, boolVariant(true));
    KodalMessageBox::setNextAnswer(QMessageBox::Ok);
    click(m_dialog->Label7);
    QVERIFY(!m_dialog->ChooseBStype->isChecked());
    QCOMPARE(KodalMessageBox::count(), boxes + 2);

    // Once the names differ it may be switched on.
    Lending.Current.Disk = "Video\\disc";
    Borrow(BORROW_DELETE);
    tick(m_dialog->ChooseBStype);
    QVERIFY(m_dialog->ChooseBStype->isChecked());
    // No new box: the tick is accepted this time.
    QCOMPARE(KodalMessageBox::count(), boxes + 2);
    click(m_dialog->Label3);
    QVERIFY(variantToBool(BSReadValue(BS_PATH_BSTYPE, {}), false));
    // The choice reaches both the lending store and the statistics entry.
    QVERIFY(variantToBool(StatGet("BS.type2", {}), false));
}

void SettingsDialogTest::delayLabelAndImagesFolderControls()
{
    m_dialog->show();
    m_dialog->TrackBar1->setValue(1);
    // The slider shows tenths of a second in the locale's format: 1 gives 0.1 and 15 gives 1.5.
    QCOMPARE(m_dialog->Label11->text(), QLocale().toString(0.1) + " sec.");
    m_dialog->TrackBar1->setValue(15);
    QCOMPARE(m_dialog->Label11->text(), QLocale().toString(1.5) + " sec.");

    // The images folder field shows the root path and cannot be edited.
    QCOMPARE(m_dialog->Edit1->text(), m_root->path());
    QVERIFY(!m_dialog->Edit1->isEnabled());
    // The folder dialog's answer is queued, so Button1 fills Edit2 without a real dialog.
    KodalFolderDialog::setNextFolder(m_root->path() + "/Language");
    click(m_dialog->Button1);
    QCOMPARE(m_dialog->Edit2->text(), m_root->path() + "/Language");
    KodalFolderDialog::setNextFolder(std::nullopt); // cancelled: unchanged
    click(m_dialog->Button1);
    QCOMPARE(m_dialog->Edit2->text(), m_root->path() + "/Language");
    // StaticText2 puts back the relative default "Images".
    click(m_dialog->StaticText2);
    QCOMPARE(m_dialog->Edit2->text(), QStringLiteral("Images"));

    // The tip box belongs to the developer modes.
    QVERIFY(m_dialog->CheckBox21->isHidden());
}

// Every control must carry a name; Label10 is reached with Tab, is announced as "Apply", and Space
// on it applies the ticked GridLines while the dialog stays open.
void SettingsDialogTest::everyControlIsNamed()
{
    m_dialog->show();
    QCOMPARE(windowkit::unnamedControls(m_dialog).join(", "), QString());
    // Links are reached with Tab and clicked with Space.
    QVERIFY(m_dialog->Label10->focusPolicy() & Qt::TabFocus);
    QCOMPARE(QAccessible::queryAccessibleInterface(m_dialog->Label10)->text(QAccessible::Name),
             QStringLiteral("Apply"));
    m_dialog->Label10->setFocus();
    tick(m_dialog->CheckBox12);
    QTest::keyClick(m_dialog->Label10, Qt::Key_Space);
    QVERIFY(ConfReadBool("windows/main/V0/GridLines", false));
    QVERIFY(m_dialog->isVisible());
}

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
