// Step-by-step creation, pages 3 to 7: source, names, folder, options, scan.
#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/stats.h"
#include "base/text.h"
#include "core/create/createflow.h"
#include "core/create/drives.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/scanprogress.h"
#include "gui/wizard/wizardwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Creates a word-wrapped label, passed through named with the given object name and text tag.
QLabel* text(QWidget* parent, const char* name, int tag)
{
    auto* label = named(new QLabel(parent), name, tag);
    label->setWordWrap(true);
    return label;
}

// Every page sheet uses the same margins: 16 on the left and right, 12 at the top and 4 at the
// bottom.
QVBoxLayout* pageLayout(QWidget* sheet)
{
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 12, 16, 4);
    return layout;
}

// These values are stored as /wizard/create/SourceType. 0 is a drive from ComboBox6, 1 is the
// remembered folder and 2 is a folder picked in the dialog.
constexpr int kSourceDrive = 0, kSourceRemembered = 1, kSourceOther = 2;

} // namespace

void TWizardForm::buildCreatePages()
{
    // Page 3: the source.
    QWidget* source = PageSheet(WizardPages::CreateSource);
    RadioButton4 = named(new QRadioButton(source), "RadioButton4", 12035);
    ComboBox6 = named(new QComboBox(source), "ComboBox6");
    // The list takes the same tag, 12035, as RadioButton4 beside it.
    ComboBox6->setProperty("nameTag", 12035);
    RadioButton5 = named(new QRadioButton(source), "RadioButton5");
    RadioButton6 = named(new QRadioButton(source), "RadioButton6", 12037);
    auto* drive = new QHBoxLayout;
    drive->addWidget(RadioButton4);
    drive->addWidget(ComboBox6, 1);
    QVBoxLayout* layout = pageLayout(source);
    layout->addWidget(text(source, "Label14", 12033));
    layout->addSpacing(8);
    layout->addLayout(drive);
    layout->addWidget(RadioButton5);
    layout->addWidget(RadioButton6);
    layout->addStretch(1);
    // Choosing a drive in the list also selects its radio button.
    connect(ComboBox6, &QComboBox::activated, this, [this] { RadioButton4->setChecked(true); });
    // The drive list is rebuilt each time the page shows. m_stepDrives is kept in step with
    // ComboBox6's items, so forward can map the current index back to a drive path.
    m_steps[WizardPages::CreateSource].show = [this] {
        statistics().add("WIZ.CI1.S", 1);
        ComboBox6->clear();
        m_stepDrives.clear();
        for (const SourceDrive& d : SourceDrives(systemDrives())) {
            m_stepDrives.push_back(d.Path);
            ComboBox6->addItem(qs(d.Label.empty() ? d.Path : d.Path + "  (" + d.Label + ")"));
        }
        // This must be read before createLanguage, which enables RadioButton5 only when this
        // folder exists.
        m_rememberedFolder = ConfReadText("/wizard/create/source s", "\\");
        createLanguage();
        const int stored = ConfReadInt("/wizard/create/SourceCombo", 0);
        // The stored index is clamped to the list. Example: a stored 5 with three drives listed
        // selects index 2.
        ComboBox6->setCurrentIndex(std::clamp(stored, 0, ComboBox6->count() - 1));
        const int type = ConfReadInt("/wizard/create/SourceType", kSourceOther);
        QRadioButton* choice = type == kSourceDrive        ? RadioButton4
                               : type == kSourceRemembered ? RadioButton5
                                                           : RadioButton6;
        (choice->isEnabled() ? choice : RadioButton6)->setChecked(true);
    };
    // Returning false keeps the wizard on this page. That happens when the chosen drive can't be
    // resolved or the folder dialog is cancelled.
    m_steps[WizardPages::CreateSource].forward = [this] {
        std::string chosen;
        int type = kSourceOther;
        // If RadioButton4 is checked but no drive is listed (index -1), control falls through to
        // the folder dialog, the same as for RadioButton6.
        if (RadioButton4->isChecked() && ComboBox6->currentIndex() >= 0) {
            type = kSourceDrive;
            chosen = m_stepDrives[static_cast<std::size_t>(ComboBox6->currentIndex())];
            if (!ResolveScanSource(systemDrives(), chosen))
                return false;
        } else if (RadioButton5->isChecked()) {
            type = kSourceRemembered;
            chosen = m_rememberedFolder;
        } else {
            const auto folder =
                KodalFolderDialog::choose(this, LpText(12034), qs(m_rememberedFolder));
            if (!folder)
                return false;
            chosen = ss(*folder);
        }
        StepSetFromSource(m_stepSet, chosen);
        // m_rememberedFolder changes at once only for a folder picked in the dialog. The source
        // written just below is what show reads back as the remembered folder next time, whatever
        // type was chosen.
        if (type == kSourceOther)
            m_rememberedFolder = m_stepSet.Source;
        ConfWriteText("/wizard/create/source s", m_stepSet.Source);
        ConfWriteInt("/wizard/create/SourceCombo", ComboBox6->currentIndex());
        ConfWriteInt("/wizard/create/SourceType", type);
        return true;
    };

    // Page 4: the names.
    QWidget* names = PageSheet(WizardPages::CreateNames);
    Edit2 = named(new QLineEdit(names), "Edit2");
    Edit1 = named(new QLineEdit(names), "Edit1");
    CheckBox2 = named(new QCheckBox(names), "CheckBox2", 12041);
    auto* grid = new QGridLayout;
    QLabel* descriptionLabel = text(names, "Label15", 12039);
    descriptionLabel->setBuddy(Edit2);
    QLabel* fileLabel = text(names, "Label16", 12040);
    fileLabel->setBuddy(Edit1);
    grid->addWidget(descriptionLabel, 0, 0, 1, 2);
    grid->addWidget(Edit2, 1, 0, 1, 2);
    grid->addWidget(fileLabel, 2, 0, 1, 2);
    grid->addWidget(Edit1, 3, 0);
    grid->addWidget(CheckBox2, 3, 1);
    layout = pageLayout(names);
    layout->addLayout(grid);
    layout->addWidget(text(names, "Label17", 12042));
    layout->addStretch(1);
    // While CheckBox2 is ticked, the file name is the description with characters not allowed in
    // file names removed, and Edit1 is locked. A blank description leaves Edit1 as it was.
    auto follow = [this] {
        Edit1->setEnabled(!CheckBox2->isChecked());
        if (CheckBox2->isChecked() && !TrimText(ss(Edit2->text())).empty()) {
            std::string name;
            DeleteFileNameWrongChars(ss(Edit2->text()), &name);
            Edit1->setText(qs(name));
        }
    };
    // Both editing the description and toggling the box rerun follow. Ticking the box therefore
    // copies the present description at once.
    connect(Edit2, &QLineEdit::textChanged, this, follow);
    connect(CheckBox2, &QCheckBox::toggled, this, follow);
    m_steps[WizardPages::CreateNames].show = [this] {
        // setChecked emits toggled only when the state changes, so Edit1's enabled state is set
        // again explicitly on the next line.
        CheckBox2->setChecked(ConfReadBool("/wizard/create/basename auto", true));
        Edit1->setEnabled(!CheckBox2->isChecked());
        Edit2->setFocus();
    };
    m_steps[WizardPages::CreateNames].forward = [this] {
        // A random number below 1000 is passed to StepSetNames together with the file name and the
        // description.
        StepSetNames(m_stepSet, ss(Edit1->text()), ss(Edit2->text()),
                     QRandomGenerator::global()->bounded(1000u));
        ConfWriteBool("/wizard/create/basename auto", CheckBox2->isChecked());
        return true;
    };

    // Page 5: the image folder.
    QWidget* folder = PageSheet(WizardPages::CreateFolder);
    ComboBox1 = named(new QComboBox(folder), "ComboBox1");
    Button4 = named(new QPushButton(folder), "Button4", 12048);
    Button4->setAutoDefault(false);
    QLabel* folderLabel = text(folder, "Label18", 12047);
    folderLabel->setBuddy(ComboBox1);
    auto* row = new QHBoxLayout;
    row->addWidget(ComboBox1, 1);
    row->addWidget(Button4);
    layout = pageLayout(folder);
    layout->addWidget(folderLabel);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(Button4, &QPushButton::clicked, this, &TWizardForm::Button4Click);
    m_steps[WizardPages::CreateFolder].show = [this] {
        ComboBox1->clear();
        // Categories are listed in shown form, separated by ShownSlash. forward turns the text
        // back into a category with LogicalFromShown.
        for (const std::string& category : CategoryList(false))
            ComboBox1->addItem(qs(ShownPath(category, ShownSlash())));
        // The stored category is looked up in shown form. If it no longer exists, findText returns
        // -1 and the first item is selected.
        const int stored = ComboBox1->findText(
            qs(ShownPath(ConfReadText("/wizard/create/path", "\\"), ShownSlash())),
            Qt::MatchExactly);
        ComboBox1->setCurrentIndex(std::max(stored, 0));
    };
    m_steps[WizardPages::CreateFolder].forward = [this] {
        const std::string category = LogicalFromShown(ss(ComboBox1->currentText()), ShownSlash());
        ConfWriteText("/wizard/create/path", category);
        StepSetFolder(m_stepSet, category);
        return true;
    };

    // Page 6: the options.
    QWidget* options = PageSheet(WizardPages::CreateOptions);
    CheckBox3 = named(new QCheckBox(options), "CheckBox3", 12053);
    CheckBox4 = named(new QCheckBox(options), "CheckBox4", 12054);
    // CheckBox4 is hidden and never added to the layout. Its stored value is still read and
    // written back, so the user cannot change it here.
    CheckBox4->setVisible(false);
    layout = pageLayout(options);
    layout->addWidget(CheckBox3);
    layout->addWidget(text(options, "Label19", 12055));
    layout->addStretch(1);
    m_steps[WizardPages::CreateOptions].show = [this] {
        CheckBox3->setChecked(ConfReadBool("/wizard/create/autodiz", true));
        CheckBox4->setChecked(ConfReadBool("/wizard/create/nextask", true));
    };
    m_steps[WizardPages::CreateOptions].forward = [this] {
        StepSetAutoDescription(m_stepSet, CheckBox3->isChecked());
        ConfWriteBool("/wizard/create/autodiz", CheckBox3->isChecked());
        ConfWriteBool("/wizard/create/nextask", CheckBox4->isChecked());
        return true;
    };

    // Page 7: the scan.
    QWidget* process = PageSheet(WizardPages::CreateProcess);
    // The label has tag 0 because its text is set by the page's show handler and again after the
    // scan.
    StaticText6 = text(process, "StaticText6", 0);
    StaticText6->setTextFormat(Qt::PlainText);
    StaticText6->setMinimumHeight(60);
    StaticText6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Button5 = named(new QPushButton(process), "Button5", 12066);
    Button5->setAutoDefault(false);
    layout = pageLayout(process);
    layout->addWidget(StaticText6, 1);
    layout->addWidget(Button5, 0, Qt::AlignLeft);
    connect(Button5, &QPushButton::clicked, this, &TWizardForm::Button5Click);
    m_steps[WizardPages::CreateProcess].show = [this] {
        StaticText6->setText(LpText(12065));
        // Button1 and Button2 stay disabled while the scan runs. Only Button5, which stops the
        // scan, is usable.
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        Button5->setEnabled(true);
        // Once the page is up, so the user sees where the scan goes.
        QTimer::singleShot(0, this, [this] {
            m_progressTarget = ScanTarget::WizardStatus;
            m_progress->begin(this, [this] { Button5Click(); });
            // StepScan runs to its end inside this timer callback. Button5Click stops it by
            // clearing ScanRunning. A negative result selects text 12068 instead of 12067.
            const int32_t slot = StepScan(m_stepSet);
            // end forces the last update, so lastText below holds the scan's final report.
            m_progress->end();
            StaticText6->setText(m_progress->lastText() + QLatin1Char('\n') +
                                 LpText(slot >= 0 ? 12067 : 12068));
            Button5->setEnabled(false);
            Button1->setEnabled(true);
            Button2->setEnabled(true);
            afterScan();
        });
    };
}

void TWizardForm::createLanguage()
{
    // Until a folder was chosen there is none to remember.
    const bool known = !m_rememberedFolder.empty() && QDir(qs(m_rememberedFolder)).exists();
    // Without an existing folder, the button shows only its caption and is disabled. show's
    // fallback to RadioButton6 depends on this.
    RadioButton5->setText(known ? LpText(12036) + QStringLiteral(": ") + qs(m_rememberedFolder)
                                : LpText(12036));
    RadioButton5->setEnabled(known);
}

void TWizardForm::freshStepSet()
{
    // Each new set starts from preset 0, and its include masks are replaced by the default mask
    // list.
    m_stepSet = ScanPreset(0);
    m_stepSet.IncludeMasks = DefaultMaskList();
}

void TWizardForm::Button4Click()
{
    QString name;
    if (!KodalInputBox::getText(this, LpText(12070), LpText(12071), name))
        return;
    std::string clean;
    DeleteFileNameWrongChars(TrimText(ss(name)), &clean);
    // A name that cleans down to nothing, ".", or ".." is dropped, because none of these names a
    // new folder under ImagesFolder.
    if (clean.empty() || clean == "." || clean == "..")
        return;
    // If the folder can't be created, nothing is added to the list. An existing folder counts as
    // success.
    if (!QDir().mkpath(qs(ImagesFolder + "/" + clean)))
        return;
    // The folder is added as a top-level category: its catalogue path is a backslash plus the
    // name, shown with ShownSlash, and it becomes the current item.
    ComboBox1->addItem(qs(ShownPath("\\" + clean, ShownSlash())));
    ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
}

void TWizardForm::Button5Click()
{
    // Clearing ScanRunning is the whole stop request. The buttons come back in the page's timer
    // callback once StepScan returns.
    ScanRunning = false;
}
