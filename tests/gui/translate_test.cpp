// TranslateForm over a small made-up form: each widget class gets its string
// where Kodal's windows show it.
#include "core/settings/lang.h"
#include "gui/translate.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>

namespace {

// Stores the number in the "tag" property, which is where TranslateForm looks for a widget's
// string number, and returns the same pointer so each member can be created and tagged in one
// expression.
template <typename T>
T* tagged(T* object, int tag)
{
    object->setProperty("tag", tag);
    return object;
}

// A window with one control of every kind, tagged from the settings dialog's
// and the main window's string numbers.
struct Form
{
    QWidget window;
    // Every widget is a child of window, so it is deleted with the Form, and TranslateForm reaches
    // it by walking down from &window.
    QCheckBox* check = tagged(new QCheckBox("check", &window), 5009);
    QLabel* label = tagged(new QLabel("label", &window), 5014);
    QLabel* outside = tagged(new QLabel("outside", &window), 3090);
    QPushButton* push = tagged(new QPushButton("push", &window), 11004);
    QRadioButton* radio = tagged(new QRadioButton("radio", &window), 12036);
    // The tool button is built without text; its text is set in the constructor, and translation
    // is expected to go into its tool tip instead.
    QToolButton* tool = tagged(new QToolButton(&window), 3131);
    QGroupBox* group = tagged(new QGroupBox("group", &window), 5016);
    QLineEdit* edit = tagged(new QLineEdit("edit", &window), 5015);
    // The tab widget itself has no tag: the tab captions come from the tags of the pages added to
    // it.
    QTabWidget* tabs = new QTabWidget(&window);
    QWidget* page1 = tagged(new QWidget, 5004);
    QWidget* page2 = tagged(new QWidget, 5005);
    QMenuBar* menuBar = new QMenuBar(&window);
    QMenu* fileMenu = tagged(new QMenu("file", menuBar), 3000);
    QAction* open = tagged(new QAction("open", fileMenu), 3002);
    // The submenu is parented to fileMenu and added to it, so reaching it means walking menu
    // inside menu.
    QMenu* viewMenu = tagged(new QMenu("view", fileMenu), 3031);
    // Has no tag, so its text is expected to stay as it was.
    QAction* untagged = new QAction("untagged", fileMenu);

    Form()
    {
        // The window carries a tag too, but the tests expect its title to stay "title".
        window.setProperty("tag", 5001);
        window.setWindowTitle("title");
        tool->setText("tool");
        tabs->addTab(page1, "page1");
        tabs->addTab(page2, "page2");
        menuBar->addMenu(fileMenu);
        fileMenu->addAction(open);
        fileMenu->addMenu(viewMenu);
        fileMenu->addAction(untagged);
    }
};

} // namespace

class TranslateFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Starts each test with the built-in language, so a pack opened by an earlier test does not
    // change the expected texts.
    void init() { LP_start(); }
    void cleanup()
    {
        LP_start();
        // Clears the hook so a lambda that captured a finished test's locals is never called.
        SetFileDialogTitlesHook({});
    }

    void eachClassGetsItsText()
    {
        Form form;
        // This range covers every tag in the form, so every tagged widget is translated.
        TranslateForm(&form.window, 3000, 20000);
        QCOMPARE(form.check->text(), QString("Autoload all images"));
        QCOMPARE(form.label->text(), QString("Root:"));
        QCOMPARE(form.push->text(), QString("Ok"));
        QCOMPARE(form.radio->text(), QString("Remembered folder"));
        QCOMPARE(form.tool->toolTip(), QString("Load image"));
        // The tool button's own text is not replaced.
        QCOMPARE(form.tool->text(), QString("tool"));
        QCOMPARE(form.group->title(), QString(" Startup "));
        QCOMPARE(form.tabs->tabText(0), QString("Main"));
        QCOMPARE(form.tabs->tabText(1), QString("Interface"));
        QCOMPARE(form.fileMenu->title(), QString("File"));
        QCOMPARE(form.open->text(), QString("Open..."));
        QCOMPARE(form.viewMenu->title(), QString("View"));
        QCOMPARE(form.untagged->text(), QString("untagged"));
        // A line edit keeps its contents even though it is tagged and the tag is inside the range.
        QCOMPARE(form.edit->text(), QString("edit"));
        QCOMPARE(form.window.windowTitle(), QString("title"));
    }

    void onlyTagsInsideTheRange()
    {
        Form form;
        // Tags below 5000 or above 5015 are skipped: 3090, 11004, 12036 and 3000 to 3031 all fall
        // outside this range.
        TranslateForm(&form.window, 5000, 5015);
        QCOMPARE(form.check->text(), QString("Autoload all images"));
        QCOMPARE(form.label->text(), QString("Root:"));
        QCOMPARE(form.outside->text(), QString("outside"));
        // 5016 lies one past the upper bound and is left untouched.
        QCOMPARE(form.group->title(), QString("group")); // 5016
        QCOMPARE(form.push->text(), QString("push"));
        QCOMPARE(form.open->text(), QString("open"));
    }

    void textsComeFromTheOpenPackWithQtLineBreaks()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("Deutsch.ini");
        // A pack with two sections; 5016 has an empty value, and 3090 holds the two characters
        // backslash and n.
        std::ofstream(file.toStdString()) << "[Options]\n5009=Alle Abbilder laden\n5016=\n"
                                             "[Main]\n3090=Erste\\nZweite\n";
        // LP_Open must come before TranslateForm, because the texts are read from the pack that is
        // open when the call runs.
        LP_Open(file.toStdString());
        Form form;
        TranslateForm(&form.window, 3000, 20000);
        QCOMPARE(form.check->text(), QString("Alle Abbilder laden"));
        // An empty entry still replaces the built-in " Startup ", and the title becomes two
        // spaces.
        QCOMPARE(form.group->title(), QString("  "));
        QCOMPARE(form.outside->text(), QString("Erste\nZweite"));
        // 5014 is not in the pack, so the built-in text is used.
        QCOMPARE(form.label->text(), QString("Root:"));
    }

    void drawingIsHeldAndRestored()
    {
        Form form;
        QVERIFY(form.window.updatesEnabled());
        bool heldDuringHook = false;
        // The hook runs inside TranslateForm, so it sees the window while drawing is held.
        SetFileDialogTitlesHook([&](const QString&, const QString&) {
            heldDuringHook = !form.window.updatesEnabled();
        });
        TranslateForm(&form.window, 3000, 20000);
        QVERIFY(heldDuringHook);
        QVERIFY(form.window.updatesEnabled());

        // When updates were already off before the call, they stay off afterwards rather than
        // being switched back on.
        form.window.setUpdatesEnabled(false);
        TranslateForm(&form.window, 3000, 20000);
        QVERIFY(!form.window.updatesEnabled());
    }

    void fileDialogTitlesHookGetsOpenAndSaveTitles()
    {
        QString openTitle;
        QString saveTitle;
        SetFileDialogTitlesHook([&](const QString& o, const QString& s) {
            openTitle = o;
            saveTitle = s;
        });
        Form form;
        // No widget's tag lies in 1000 to 1001, yet the hook still receives both titles, so it is
        // called whatever the range.
        TranslateForm(&form.window, 1000, 1001);
        QCOMPARE(openTitle, QString("Open..."));
        QCOMPARE(saveTitle, QString("Save as..."));
    }
};

QTEST_MAIN(TranslateFormTest)
#include "translate_test.moc"
