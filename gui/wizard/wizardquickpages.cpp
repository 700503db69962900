// Quick creation, pages 26 (drive and preset), 28 (waiting and scanning) and
// 29 (naming and saving); the engine side is wizard/quickcreation.h.
#include "base/paths.h"
#include "base/stats.h"
#include "core/create/autoname.h"
#include "core/create/createflow.h"
#include "core/create/drives.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/casemenu.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/plaintextedit.h"
#include "gui/widgets/scanprogress.h"
#include "gui/wizard/wizardwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* labelFor(QWidget* parent, const char* name, int tag, QWidget* buddy)
{
    auto* label = named(new QLabel(parent), name, tag);
    label->setBuddy(buddy);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, int tag)
{
    auto* b = named(new QPushButton(parent), name, tag);
    b->setAutoDefault(false);
    return b;
}

void setIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

void TWizardForm::buildQuickPages()
{
    // Page 26: the drive and the preset.
    QWidget* common = PageSheet(WizardPages::QuickSettings);
    ComboBox7 = named(new QComboBox(common), "ComboBox7");
    ComboBox7->setEditable(true); // a drive may also be typed: a mount point, a folder
    ComboBox7->setInsertPolicy(QComboBox::NoInsert);
    ComboBox7->lineEdit()->setPlaceholderText(QStringLiteral("/dev/sr0"));
    Edit6 = named(new QLineEdit(common), "Edit6");
    ComboBox8 = named(new QComboBox(common), "ComboBox8");
    auto* help = named(new QToolButton(common), "Button13");
    help->setText(QStringLiteral("?"));
    help->setEnabled(false);
    CheckBox6 = named(new QCheckBox(common), "CheckBox6", 12285);
    auto* explanation = named(new QLabel(common), "Label20", 12280);
    explanation->setWordWrap(true);
    auto* grid = new QGridLayout(common);
    grid->setContentsMargins(16, 12, 16, 4);
    grid->addWidget(explanation, 0, 0, 1, 3);
    explanation->setContentsMargins(0, 0, 0, 8);
    grid->addWidget(labelFor(common, "Label21", 12281, ComboBox7), 1, 0);
    grid->addWidget(ComboBox7, 1, 1, 1, 2);
    grid->addWidget(labelFor(common, "Label22", 12282, Edit6), 2, 0);
    grid->addWidget(Edit6, 2, 1, 1, 2);
    grid->addWidget(labelFor(common, "Label23", 12283, ComboBox8), 3, 0);
    grid->addWidget(ComboBox8, 3, 1);
    grid->addWidget(help, 3, 2);
    grid->addWidget(CheckBox6, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    m_steps[WizardPages::QuickSettings].show = [this] {
        statistics().add("WIZ.CI2.S", 1);
        ComboBox7->clear();
        m_quickDevices.clear();
        for (const SourceDrive& d : OpticalDrives(m_quick->drives())) {
            const std::string device = d.Device.empty() ? d.Path : d.Device;
            m_quickDevices.push_back(device);
            std::string shown = device;
            if (d.Path != device)
                shown += "  " + d.Path;
            if (!d.Label.empty())
                shown += "  (" + d.Label + ")";
            ComboBox7->addItem(qs(shown));
        }
        Edit6->setText(qs(ConfReadText("create/creator", "")));
        const int drive = ConfReadInt("wizard/create/drive", 0);
        ComboBox7->setCurrentIndex(ComboBox7->count() == 0                    ? -1
                                   : drive < 0 || drive >= ComboBox7->count() ? 0
                                                                              : drive);
        ComboBox8->setCurrentIndex(std::clamp(ConfReadInt("wizard/create/options", OptionsSelected),
                                              0, ComboBox8->count() - 1));
        CheckBox6->setChecked(ConfReadBool("wizard/create/CD Control", true));
    };
    m_steps[WizardPages::QuickSettings].forward = [this] {
        const std::string drive = quickDrive();
        if (drive.empty()) {
            // No optical drive, nothing typed: say so, rather than stay mute.
            KodalMessageBox::show(this, QStringLiteral("Kodal"), LpText(12288),
                                  QMessageBox::Information);
            ComboBox7->setFocus();
            return false;
        }
        const int options = ComboBox8->currentIndex();
        ConfWriteText("create/creator", ss(Edit6->text()));
        ConfWriteInt("wizard/create/drive", ComboBox7->currentIndex());
        ConfWriteInt("wizard/create/options", StoredOptionsEntry(options));
        ConfWriteBool("wizard/create/CD Control", CheckBox6->isChecked());
        m_quick->DriveControl = CheckBox6->isChecked();
        m_quick->Drive = drive;
        QuickSetFromCommonSettings(m_quick->Set, options, ss(Edit6->text()), drive);
        m_next = NextAfterQuickSettings(options);
        return true;
    };
    m_steps[WizardPages::QuickSettings].backward = [this] {
        m_next = NextAfterQuickSettings(ComboBox8->currentIndex());
    };

    // Page 28: waiting for a disc, scanning it.
    QWidget* scan = PageSheet(WizardPages::QuickScan);
    auto* panel = named(new QWidget(scan), "Panel5");
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("#Panel5 { background: white; border: 1px solid #ccc; }"));
    auto* picture = named(new QLabel(panel), "Image5");
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(48, 48));
    Label29 = named(new QLabel(panel), "Label29");
    QFont bold = Label29->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    Label29->setFont(bold);
    Label33 = named(new QLabel(panel), "Label33");
    Label33->setWordWrap(true);
    Label33->setTextFormat(Qt::PlainText);
    Label33->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(Label29);
    texts->addWidget(Label33, 1);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(picture, 0, Qt::AlignTop);
    panelLayout->addLayout(texts, 1);
    Button9 = button(scan, "Button9", 12311);
    Button10 = button(scan, "Button10", 12312);
    Button12 = button(scan, "Button12", 12313);
    Button11 = button(scan, "Button11", 12314);
    auto* explorer = named(new LinkLabel(QString(), scan), "Label34", 12310);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button9);
    buttons->addWidget(Button10);
    buttons->addStretch(1);
    buttons->addWidget(Button12);
    buttons->addWidget(Button11);
    auto* scanLayout = new QVBoxLayout(scan);
    scanLayout->setContentsMargins(16, 12, 16, 4);
    scanLayout->addWidget(panel, 1);
    scanLayout->addLayout(buttons);
    scanLayout->addWidget(explorer);
    connect(Timer1, &QTimer::timeout, this, &TWizardForm::Timer1Timer);
    connect(Button9, &QPushButton::clicked, this, [this] { doorCall(true); });
    connect(Button10, &QPushButton::clicked, this, [this] { doorCall(false); });
    connect(Button12, &QPushButton::clicked, this, &TWizardForm::Button12Click);
    connect(Button11, &QPushButton::clicked, this, [this] {
        if (!ScanRunning)
            QuickScan();
    });
    connect(explorer, &LinkLabel::clicked, this, &TWizardForm::openDriveInFileManager);
    m_steps[WizardPages::QuickScan].show = [this] {
        Label29->clear();
        Label33->clear();
        Timer1->start();
        m_quick->enterScanPage();
        UpdateQuickButtons();
        QApplication::processEvents();
        Timer1Timer();
    };
    m_steps[WizardPages::QuickScan].hide = [this] {
        Timer1->stop();
        Label29->clear();
        Label33->clear();
    };

    // Page 29: the disc's name, description and folder.
    QWidget* name = PageSheet(WizardPages::QuickName);
    ComboBox9 = named(new QComboBox(name), "ComboBox9");
    ComboBox9->setEditable(true);
    ComboBox9->setInsertPolicy(QComboBox::NoInsert);
    Button14 = named(new QToolButton(name), "Button14", 1046);
    Button14->setText(QStringLiteral("A"));
    CaseMenu29 = new CaseMenu(this);
    Button14->setContextMenuPolicy(Qt::CustomContextMenu);
    Label44 = named(new QLabel(name), "Label44");
    Label44->setProperty("hintTag", 12336);
    Label44->setStyleSheet(QStringLiteral("color: gray;"));
    Memo2 = named(new PlainTextEdit(name), "Memo2");
    Memo2->setTabChangesFocus(true);
    ComboBox10 = named(new QComboBox(name), "ComboBox10");
    ComboBox10->setEditable(true);
    ComboBox10->setInsertPolicy(QComboBox::NoInsert);
    CheckBox7 = named(new QCheckBox(name), "CheckBox7", 12334);
    CheckBox7->setChecked(true); // a pile of discs is what quick creation is for
    auto* explorer2 = named(new LinkLabel(QString(), name), "Label45", 12310);
    auto* nameGrid = new QGridLayout(name);
    nameGrid->setContentsMargins(16, 8, 16, 4);
    auto* intro = named(new QLabel(name), "Label40", 12330);
    intro->setWordWrap(true);
    nameGrid->addWidget(intro, 0, 0, 1, 3);
    nameGrid->addWidget(labelFor(name, "Label41", 12331, ComboBox9), 1, 0);
    nameGrid->addWidget(ComboBox9, 1, 1);
    nameGrid->addWidget(Button14, 1, 2);
    nameGrid->addWidget(Label44, 2, 1, 1, 2);
    nameGrid->addWidget(labelFor(name, "Label42", 12332, Memo2), 3, 0, Qt::AlignTop);
    nameGrid->addWidget(Memo2, 3, 1, 1, 2);
    nameGrid->addWidget(labelFor(name, "Label43", 12333, ComboBox10), 4, 0);
    nameGrid->addWidget(ComboBox10, 4, 1, 1, 2);
    nameGrid->addWidget(CheckBox7, 5, 1, 1, 2);
    nameGrid->addWidget(explorer2, 6, 1, 1, 2);
    nameGrid->setColumnStretch(1, 1);
    nameGrid->setRowStretch(3, 1);
    connect(explorer2, &LinkLabel::clicked, this, &TWizardForm::openDriveInFileManager);
    connect(ComboBox9, &QComboBox::editTextChanged, this, &TWizardForm::quickFileLabel);
    connect(Button14, &QToolButton::clicked, this, [this] {
        ComboBox9->setEditText(
            qs(CaseMenuOneShot(CaseSender::AButton, ss(ComboBox9->currentText()), Conf.RChange)));
    });
    connect(Button14, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { CaseMenu29->popup(Button14->mapToGlobal(at)); });
    connect(CaseMenu29, &CaseMenu::oneShot, this, [this](CaseSender sender) {
        ComboBox9->setEditText(
            qs(CaseMenuOneShot(sender, ss(ComboBox9->currentText()), Conf.RChange)));
    });
    connect(CaseMenu29, &CaseMenu::automatic, this, [this](CaseSender sender) {
        const CaseRuleChange change = CaseMenuAutomatic(
            sender, ss(ComboBox9->currentText()), Conf.RChange, CaseMenu29->underlineChecked());
        Conf.RChange = change.RChange;
        ConfWriteInt("create/RChange", change.RChange);
        ComboBox9->setEditText(qs(change.BaseName));
        CaseMenu29->mark(Conf.RChange);
    });
    m_steps[WizardPages::QuickName].show = [this] {
        Conf.RChange = ConfReadInt("create/RChange", 0);
        CaseMenu29->mark(Conf.RChange);
        ComboBox9->setEditText(qs(m_quick->discName(Conf.RChange)));
        Memo2->clear();
        ComboBox10->clear();
        for (const std::string& category : CategoryList(true))
            ComboBox10->addItem(qs(ShownPath(category, ShownSlash())));
        ComboBox10->setEditText(
            qs(ShownPath(ConfReadText("/wizard/create/path", "\\"), ShownSlash())));
        quickFileLabel();
        ComboBox9->setFocus();
    };
    m_steps[WizardPages::QuickName].forward = [this] {
        QuickCreation::NameInput input;
        input.DiscName = ss(ComboBox9->currentText());
        input.Description = ss(Memo2->toPlainText());
        input.Folder = LogicalFromShown(ss(ComboBox10->currentText()), ShownSlash());
        input.AnotherDisc = CheckBox7->isChecked();
        if (m_quick->DriveControl) {
            Label29->setText(LpText(12306));
            Label33->setText(LpText(12307));
        }
        const QuickCreation::NameResult r = m_quick->saveImage(input);
        ComboBox10->setEditText(qs(ShownPath(r.Folder, ShownSlash())));
        Label44->setText(qs(r.Label));
        if (r.Refused)
            return false;
        m_next = r.Next;
        return true;
    };
    m_steps[WizardPages::QuickName].backward = [this] { m_quick->discard(); };
    m_quick->RunningChanged = [this] { UpdateQuickButtons(); };
}

void TWizardForm::quickLanguage()
{
    const int kept = ComboBox8->currentIndex();
    ComboBox8->clear();
    ComboBox8->addItems(LpText(12284).split(QLatin1Char('\n')));
    ComboBox8->setCurrentIndex(kept >= 0 && kept < ComboBox8->count() ? kept : OptionsSelected);
    for (QWidget* w : findChildren<QWidget*>()) {
        const int hint = w->property("hintTag").toInt();
        if (hint != 0)
            w->setToolTip(LpText(hint));
    }
}

void TWizardForm::freshQuickSet()
{
    m_quick->discard();
    m_quick->Set = ScanPreset(0);
    m_quick->Set.IncludeMasks = DefaultMaskList();
}

std::string TWizardForm::quickDrive() const
{
    const int index = ComboBox7->currentIndex();
    if (index >= 0 && index < static_cast<int>(m_quickDevices.size()) &&
        ComboBox7->currentText() == ComboBox7->itemText(index))
        return m_quickDevices[static_cast<std::size_t>(index)];
    return ss(ComboBox7->currentText().trimmed());
}

void TWizardForm::UpdateQuickButtons()
{
    const bool running = ScanRunning;
    Button1->setEnabled(!running);
    Button2->setEnabled(false);
    Button9->setEnabled(!running);
    Button10->setEnabled(!running);
    Button11->setEnabled(!running && (!m_quick->DriveControl || m_quick->LastMediaPresent));
    Button12->setVisible(running);
}

void TWizardForm::Timer1Timer()
{
    const QuickCreation::Tick t = m_quick->tick();
    setIfChanged(Label29, LpText(t.Status));
    setIfChanged(Label33, LpText(t.Hint));
    UpdateQuickButtons();
    if (t.Start)
        QuickScan();
}

void TWizardForm::QuickScan()
{
    if (m_progress->active())
        return; // a tick during the scan's own events
    Timer1->stop();
    Label29->setText(LpText(12308));
    m_progressTarget = ScanTarget::WizardScanLabel;
    m_progress->begin(this, [this] { Button12Click(); });
    const bool completed = m_quick->scan();
    m_progress->end();
    if (m_closeAfterScan) {
        afterScan();
        return;
    }
    if (completed)
        SetPage(WizardPages::QuickName);
    else if (m_page == WizardPages::QuickScan)
        Timer1->start();
}

void TWizardForm::doorCall(bool open)
{
    Label29->setText(LpText(12306));
    Label33->setText(LpText(12307));
    QApplication::processEvents();
    if (open)
        m_quick->eject();
    else
        m_quick->insert();
}

void TWizardForm::Button12Click()
{
    if (!ScanRunning)
        return;
    ScanRunning = false;
    UpdateQuickButtons();
    Timer1->start();
}

void TWizardForm::quickFileLabel()
{
    Label44->setText(qs(QuickCreation::fileLabel(ss(ComboBox9->currentText()))));
}

void TWizardForm::openDriveInFileManager()
{
    std::string place = m_quick->Drive.empty() ? quickDrive() : m_quick->Drive;
    if (IsOpticalDevicePath(place))
        place = m_quick->drives().mountPointOf(place);
    if (!place.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(qs(place)));
}
