/*
 * Collects what a new image needs: source, base name, category, file name, description and scan
 * options. It loads them from stored settings on each showing the program asks for and writes them
 * back on each hide the program asks for. Button1Click copies the controls into a CreateRequest
 * and runs StartScanFlow while the dialog stays open, opening and closing the progress view
 * through the flow's runningChanged hook. While ScanRunning is set, every cancel path clears that
 * flag instead of closing, and a close asked for then is done only after the flow returns.
 * m_settings holds the last loaded or applied settings.
 */
#include "gui/create/createdialog.h"

#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/stats.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/create/autoname.h"
#include "core/create/createflow.h"
#include "core/create/drives.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/accessnames.h"
#include "gui/widgets/casemenu.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/scanprogress.h"
#include "gui/wizard/wizardwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

// QPointer turns null on its own once the dialog is destroyed, so users must test it before each
// use.
QPointer<TForm1> Form1;

namespace {} // namespace

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setDialogFrame(this, FrameClose);
    setSizeGripEnabled(false);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildSidePanel();
    buildScanPage();
    buildDescriptionPage();
    buildOptionsPage();
    buildCaseMenu();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    // The side panel is fetched by object name, so the widget built for it must keep the name
    // Panel1.
    body->addWidget(findChild<QWidget*>(QStringLiteral("Panel1")));
    auto* pages = new QVBoxLayout;
    pages->setContentsMargins(8, 8, 8, 0);
    pages->addWidget(PageControl1);
    body->addLayout(pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);
    resize(620, 430);

    // The view reports through setStatus, so it is made after StatusBar1; it has no Qt parent and
    // is deleted in the destructor.
    m_progress = new ScanProgressView([this](const QString& text) { setStatus(text); });
    connectHandlers();

    // FormCreate.
    ScanRunning = false;
    // PreviewMode is read again on every showing in FormShow; this only sets the state before the
    // first one.
    GroupBox3->setVisible(PreviewMode);
    ApplyLanguage();
    setTabOrder(Label2, Label5);
}

TForm1::~TForm1()
{
    delete m_progress;
}

// Runs once from the constructor, after every build step, because each connect needs its widgets
// to exist.
void TForm1::connectHandlers()
{
    connect(Label2, &LinkLabel::clicked, this, &TForm1::Button1Click);
    connect(Label5, &LinkLabel::clicked, this, &TForm1::Label5Click);
    connect(helpbutton, &LinkLabel::clicked, this, &TForm1::helpbuttonClick);
    connect(Label9, &LinkLabel::clicked, this, &TForm1::Label9Click);
    connect(Label18, &LinkLabel::clicked, this, &TForm1::Label18Click);
    connect(Label10, &LinkLabel::clicked, this, &TForm1::Label10Click);
    connect(Button7, &QToolButton::clicked, this, &TForm1::Button7Click);
    connect(Button3, &QToolButton::clicked, this, &TForm1::Button3Click);
    // The button applies a one-shot case rule to the base name; the same case menu also pops up on
    // right-click over Button5 or Edit3.
    connect(Button5, &QToolButton::clicked, this,
            [this] { N2Click(static_cast<int>(CaseSender::AButton)); });
    for (QWidget* w : {static_cast<QWidget*>(Button5), static_cast<QWidget*>(Edit3)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenu1->popup(w->mapToGlobal(at)); });
    }
    connect(Edit3, &QLineEdit::textChanged, this, &TForm1::Edit3Change);
    // Edit3's focus-out is caught in eventFilter to apply the case rule on leaving the field.
    Edit3->installEventFilter(this);
    // Editable combo boxes keep Enter to themselves; here it starts the scan.
    cbSource->lineEdit()->installEventFilter(this);
    MoveCombo->lineEdit()->installEventFilter(this);
    // Both boxes share one handler because it sets the enabled state of both name edits from both
    // boxes.
    connect(CheckBox9, &QCheckBox::toggled, this, &TForm1::CheckBox10Click);
    connect(CheckBox10, &QCheckBox::toggled, this, &TForm1::CheckBox10Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox12, &QCheckBox::toggled, this, &TForm1::CheckBox12Click);
    connect(CheckBox13, &QCheckBox::toggled, this, &TForm1::CheckBox13Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    // Coming to TabSheet3 re-runs the option cascade so the enabled states match the boxes as they
    // are now.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet3)
            CheckBox2Click(); // TabSheet3Show
    });
    connect(Button2, &QToolButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QToolButton::clicked, this, &TForm1::Button4Click);
    connect(Button8, &QToolButton::clicked, this, &TForm1::ListBox1DblClick);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TForm1::ListBox1DblClick);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
}

// Merges the suggested exclusions into whatever text Edit4 holds now, not into the saved patterns.
void TForm1::Button9Click()
{
    Edit4->setText(qs(WithSuggestedExclusions(ss(Edit4->text()))));
}

// Translates texts for ids 1000 to 12999, then sets tooltips from each widget's hintTag property,
// where 0 means none. It rebuilds the link labels with their prefix, and ends with updateLinks so
// Label5 shows the text for the current scan state rather than the translated default.
void TForm1::ApplyLanguage()
{
    TranslateForm(this, 1000, 12999);
    setWindowTitle(LpText(1000));
    for (QWidget* w : findChildren<QWidget*>()) {
        const int hint = w->property("hintTag").toInt();
        if (hint != 0)
            w->setToolTip(LpText(hint));
    }
    Label9->setText(QStringLiteral("» ") + LpText(1040));
    std::string explorer;
    StrRChange(BracketText(LP_String(12310)), 4, &explorer);
    Label18->setText(QStringLiteral("» ") + qs(explorer));
    const QString quick = qs(BracketText(LP_String(12014)));
    Label10->setText(QStringLiteral("» ") + quick + QStringLiteral("..."));
    Label10->setToolTip(quick);
    updateLinks();
    NameControls(this);
}

// The category is kept until FormShow applies it and clears it, so a later plain showing does not
// reapply it; exec blocks until the dialog closes.
void TForm1::ShowWithPreset(const std::string& category)
{
    m_presetCategory = category;
    exec();
}

void TForm1::ShowScanProgress(const QString& text, bool stage)
{
    m_progress->text(text, stage);
}

void TForm1::ShowScanCounts(int64_t folders, int64_t files)
{
    m_progress->counts(folders, files);
}

// Spontaneous events come from the window system, so only showings the program asks for reload
// settings through FormShow.
void TForm1::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    FormShow();
    QDialog::showEvent(event);
}

void TForm1::hideEvent(QHideEvent* event)
{
    // A minimise (the system's own hide) is no closing: the window keeps its
    // page, its running work and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::hideEvent(event);
        return;
    }
    FormHide();
    QDialog::hideEvent(event);
}

// Settings are read before the option handlers run, so enabled states follow the loaded boxes.
// Categories are filled before the preset, so the preset's text overrides the stored category.
void TForm1::FormShow()
{
    statistics().add("U1.S", 1);
    setStatus(QString());
    m_settings = LoadCreateDialogSettings();
    readSettings(m_settings);
    GroupBox3->setVisible(PreviewMode);
    CheckBox13Click();
    CheckBox1Click();
    CheckBox2Click();
    markCaseMenu();
    ApplyLanguage();
    PageControl1->setCurrentWidget(TabSheet1);
    fillCategories();
    if (!m_presetCategory.empty()) {
        MoveCombo->setEditText(qs(ShownPath(m_presetCategory, ShownSlash())));
        m_presetCategory.clear();
    }
    // Back where it was, as long as a screen shows that place; the first time
    // over the main window.
    constexpr int unset = INT32_MIN;
    const QPoint at(ConfReadInt("windows/form1/left", unset),
                    ConfReadInt("windows/form1/top", unset));
    if (at.x() != unset && at.y() != unset &&
        QGuiApplication::screenAt(at + QPoint(40, 20)) != nullptr)
        move(at);
    else if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    cbSource->setFocus();
}

// Runs on every hide the program asks for, including after a scan closes the dialog, so the
// controls' state is saved even when the window is closed by code.
void TForm1::FormHide()
{
    m_settings = controlSettings();
    SaveCreateDialogSettings(m_settings);
    ConfWriteInt("windows/form1/left", x());
    ConfWriteInt("windows/form1/top", y());
}

// The history is set before fillSources, which rebuilds the list from it. setEditText then puts
// back the saved path. CheckBox10Click is called at the end because toggled fires only when a
// box's state changes, so an unchanged box would leave stale enabled states.
void TForm1::readSettings(const CreateDialogSettings& s)
{
    m_history = s.Paths;
    fillSources();
    cbSource->setEditText(qs(s.ScanPath));
    CheckBox10->setChecked(s.Auto1);
    CheckBox9->setChecked(s.Auto2);
    CheckBox11->setChecked(s.EjectCd);
    CheckBox5->setChecked(s.CloseAfter);
    CheckBox8->setChecked(s.DoneMessage);
    CheckBox2->setChecked(s.AutoDiz);
    CheckBox3->setChecked(s.Id3);
    CheckBox12->setChecked(s.Include);
    ListBox1->clear();
    for (const std::string& mask : s.IncludeMasks)
        ListBox1->addItem(qs(mask));
    CheckBox13->setChecked(s.Limit1);
    CheckBox1->setChecked(s.Limit2);
    SpinEdit1->setValue(s.ILimit1);
    SpinEdit2->setValue(s.ILimit2);
    CheckBox4->setChecked(s.AddFileTime);
    CheckBox14->setChecked(s.Archives);
    CheckBox15->setChecked(s.Checksums);
    Edit4->setText(qs(ExclusionsText(s.ExcludePatterns)));
    Edit2->setText(qs(s.Creator));
    CheckBox6->setChecked(s.SymbolFilter);
    CheckBox7->setChecked(s.Bbs);
    AngMask->setText(qs(s.AngMask));
    AngChars->setValue(s.AngCharsMin);
    CheckBox10Click();
}

// Starts from m_settings so fields with no control here, such as RChange, pass through unchanged.
CreateDialogSettings TForm1::controlSettings() const
{
    CreateDialogSettings s = m_settings;
    s.ScanPath = ss(cbSource->currentText());
    s.Paths = m_history;
    s.Auto1 = CheckBox10->isChecked();
    s.Auto2 = CheckBox9->isChecked();
    s.EjectCd = CheckBox11->isChecked();
    s.CloseAfter = CheckBox5->isChecked();
    s.DoneMessage = CheckBox8->isChecked();
    s.AutoDiz = CheckBox2->isChecked();
    s.Id3 = CheckBox3->isChecked();
    s.Include = CheckBox12->isChecked();
    s.IncludeMasks.clear();
    for (int i = 0; i < ListBox1->count(); ++i)
        s.IncludeMasks.push_back(ss(ListBox1->item(i)->text()));
    s.Limit1 = CheckBox13->isChecked();
    s.Limit2 = CheckBox1->isChecked();
    s.ILimit1 = SpinEdit1->value();
    s.ILimit2 = SpinEdit2->value();
    s.AddFileTime = CheckBox4->isChecked();
    s.Archives = CheckBox14->isChecked();
    s.Checksums = CheckBox15->isChecked();
    s.ExcludePatterns = ExclusionsOfText(ss(Edit4->text()));
    s.Creator = ss(Edit2->text());
    s.SymbolFilter = CheckBox6->isChecked();
    s.Bbs = CheckBox7->isChecked();
    s.AngMask = ss(AngMask->text());
    s.AngCharsMin = AngChars->value();
    s.MoveFolder = LogicalFromShown(ss(MoveCombo->currentText()), ShownSlash());
    return s;
}

// The typed text is saved first because clear() empties it and is put back at the end. A drive
// already in the history, matched exactly, is not listed twice, and only drives with a label get a
// tooltip.
void TForm1::fillSources()
{
    const QString typed = cbSource->currentText();
    cbSource->clear();
    for (const std::string& path : m_history)
        cbSource->addItem(qs(path));
    // The drives follow the history: mounted volumes, removable ones first,
    // and the optical drives.
    for (const SourceDrive& drive : SourceDrives(systemDrives())) {
        if (cbSource->findText(qs(drive.Path), Qt::MatchExactly) >= 0)
            continue;
        cbSource->addItem(qs(drive.Path));
        if (!drive.Label.empty())
            cbSource->setItemData(cbSource->count() - 1, qs(drive.Label), Qt::ToolTipRole);
    }
    cbSource->setEditText(typed);
}

// Selects the first category, then the stored MoveFolder if an exact match is found; an unknown
// stored folder leaves the first entry selected, and no categories leaves the box empty.
void TForm1::fillCategories()
{
    MoveCombo->clear();
    for (const std::string& category : CategoryList(false))
        MoveCombo->addItem(qs(ShownPath(category, ShownSlash())));
    if (MoveCombo->count() > 0)
        MoveCombo->setCurrentIndex(0);
    const int stored =
        MoveCombo->findText(qs(ShownPath(m_settings.MoveFolder, ShownSlash())), Qt::MatchExactly);
    if (stored >= 0)
        MoveCombo->setCurrentIndex(stored);
}

void TForm1::markCaseMenu()
{
    PopupMenu1->mark(m_settings.RChange);
}

// The scan link is disabled while a scan runs; Label5 stays enabled, with one text for stopping
// during a scan and another for closing otherwise.
void TForm1::updateLinks()
{
    Label2->setEnabled(!ScanRunning);
    Label5->setText(LpText(ScanRunning ? 2047 : 2046));
    Label5->setEnabled(true);
}

void TForm1::setStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

// Returns at once during a scan, so Enter or a second click cannot start a nested flow.
// StartScanFlow returns only when the flow ends, and the dialog then takes its settings, history,
// base name, source and description back from the request.
void TForm1::Button1Click()
{
    if (ScanRunning)
        return;
    CreateRequest request;
    request.Settings = controlSettings();
    request.Source = ss(cbSource->currentText());
    request.BaseName = ss(Edit3->text());
    // Categories show with the platform's separator, the catalogue's own inside.
    request.MoveFolder = LogicalFromShown(ss(MoveCombo->currentText()), ShownSlash());
    request.FileName = ss(Edit1->text());
    request.Description = ss(Memo1->toPlainText());
    CreateFlowHooks hooks;
    // The view is begun at most once per run, and its stop callback is Label5Click, which clears
    // ScanRunning.
    hooks.runningChanged = [this] {
        updateLinks();
        if (ScanRunning && !m_progress->active())
            m_progress->begin(this, [this] { Label5Click(); });
        else if (!ScanRunning)
            m_progress->end();
    };
    const CreateResult result = StartScanFlow(request, hooks);
    // Ends the view again after the flow returns, whatever the hook did last.
    m_progress->end();

    m_settings = request.Settings;
    m_history = request.Settings.Paths;
    Edit3->setText(qs(request.BaseName));
    fillSources();
    cbSource->setEditText(qs(request.Source));
    Memo1->setPlainText(qs(request.Description));
    if (!result.Status.empty())
        setStatus(qs(result.Status));
    updateLinks();
    // A close asked for during the scan wins over result.Close; QDialog::reject skips the
    // override, so the user is not asked again.
    if (m_closeAfterScan) {
        m_closeAfterScan = false;
        QDialog::reject();
    } else if (result.Close) {
        QDialog::accept();
    }
}

// With a scan running, clearing ScanRunning asks the flow to stop and the window stays open;
// otherwise this closes the dialog.
void TForm1::Label5Click()
{
    if (ScanRunning) {
        ScanRunning = false;
        updateLinks();
        return;
    }
    reject();
}

// Closing mid-scan needs a Yes. The close is then put off by setting m_closeAfterScan, which
// Button1Click acts on once the flow unwinds; No leaves the scan running.
void TForm1::reject()
{
    if (ScanRunning) {
        // The scan's flow is still on the stack: it stops first, then the
        // window closes.
        UiQuestion question;
        question.title = LP_String(1000);
        question.text = LP_String(1059);
        question.cancel = false;
        if (ui().ask(question).answer == UiAnswer::Yes) {
            m_closeAfterScan = true;
            ScanRunning = false;
            updateLinks();
        }
        return;
    }
    QDialog::reject();
}

// Enter starts a scan only on TabSheet1 and not in Memo1, where it adds a line; other pages
// swallow it so no default button fires.
void TForm1::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (ScanRunning)
            Label5Click();
        else
            reject();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!Memo1->hasFocus() && PageControl1->currentWidget() == TabSheet1)
            Button1Click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// A focus-out caused by a popup is ignored, so opening the case menu over Edit3 does not apply the
// leave rule early. Returning true consumes Enter in the combo editors, so the combo does not act
// on it too.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit3 && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        Edit3Exit();
    if (event->type() == QEvent::KeyPress &&
        (watched == cbSource->lineEdit() || watched == MoveCombo->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm1::Button7Click()
{
    // The chooser starts at the current source; cancelling leaves the text as it was.
    if (const auto folder = KodalFolderDialog::choose(this, LpText(1019), cbSource->currentText()))
        cbSource->setEditText(*folder);
}

// Uses the volume label of the typed source with the stored case rule; if no label is found, Edit3
// is left alone.
void TForm1::Button3Click()
{
    std::string label;
    if (GetLabel(ss(cbSource->currentText()), &label))
        Edit3->setText(qs(CaseMenuOneShot(CaseSender::AButton, label, m_settings.RChange)));
}

// Only while CheckBox9 is checked does the file name follow the base name, with characters not
// allowed in file names removed.
void TForm1::Edit3Change()
{
    if (!CheckBox9->isChecked())
        return;
    std::string name;
    DeleteFileNameWrongChars(ss(Edit3->text()), &name);
    Edit1->setText(qs(name));
}

// Writes only on change, since setText fires textChanged and would rerun Edit3Change for nothing.
void TForm1::Edit3Exit()
{
    const QString rewritten = qs(CaseRuleOnLeave(ss(Edit3->text()), m_settings.RChange));
    if (rewritten != Edit3->text())
        Edit3->setText(rewritten);
}

void TForm1::N2Click(int sender)
{
    Edit3->setText(qs(
        CaseMenuOneShot(static_cast<CaseSender>(sender), ss(Edit3->text()), m_settings.RChange)));
}

// Unlike N2Click, the chosen rule persists: it is stored in m_settings and in the config at once,
// then the menu marks are refreshed.
void TForm1::N13Click(int sender)
{
    const CaseRuleChange change =
        CaseMenuAutomatic(static_cast<CaseSender>(sender), ss(Edit3->text()), m_settings.RChange,
                          PopupMenu1->underlineChecked());
    m_settings.RChange = change.RChange;
    ConfWriteInt("create/RChange", change.RChange);
    Edit3->setText(qs(change.BaseName));
    markCaseMenu();
}

void TForm1::CheckBox10Click()
{
    Edit3->setEnabled(!CheckBox10->isChecked());
    Edit1->setEnabled(!CheckBox9->isChecked());
    // Label7 is found by name; if no such widget exists the step is skipped.
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("Label7")))
        label->setEnabled(!CheckBox9->isChecked());
}

// CheckBox2 gates the sub-options; the three handlers are re-run so their controls end up enabled
// only when both their own box and CheckBox2 are checked.
void TForm1::CheckBox2Click()
{
    const bool on = CheckBox2->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox3, CheckBox6, CheckBox7, CheckBox12,
                                                      GroupBox2, CheckBox13, CheckBox1})
        w->setEnabled(on);
    CheckBox13Click();
    CheckBox1Click();
    CheckBox12Click();
}

void TForm1::CheckBox12Click()
{
    const bool on = CheckBox12->isChecked() && CheckBox2->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{Panel3, ListBox1, Button2, Button4, Button8, Button6})
        w->setEnabled(on);
}

void TForm1::CheckBox13Click()
{
    const bool on = CheckBox13->isChecked() && CheckBox2->isChecked();
    SpinEdit1->setEnabled(on);
    Label13->setEnabled(on);
}

void TForm1::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked() && CheckBox2->isChecked();
    SpinEdit2->setEnabled(on);
    Label14->setEnabled(on);
}

// A mask that normalizes to empty is dropped rather than added.
void TForm1::Button2Click()
{
    QString mask;
    if (!KodalInputBox::getText(this, LpText(1071), LpText(1079), mask))
        return;
    const std::string normal = NormalizeMask(ss(mask));
    if (!normal.empty())
        ListBox1->addItem(qs(normal));
}

void TForm1::ListBox1DblClick()
{
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    QString mask = item->text();
    if (!KodalInputBox::getText(this, LpText(1073), LpText(1079), mask))
        return;
    const std::string normal = NormalizeMask(ss(mask));
    if (!normal.empty())
        item->setText(qs(normal));
}

// Deleting the item removes it from the list; with no current item this deletes a null pointer,
// which does nothing.
void TForm1::Button4Click()
{
    delete ListBox1->currentItem();
}

// The defaults replace the whole list, and only after a Yes; No is the default button.
void TForm1::Button6Click()
{
    if (KodalMessageBox::show(this, LpText(1074), LpText(1080), QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    ListBox1->clear();
    for (const std::string& mask : DefaultMaskList())
        ListBox1->addItem(qs(mask));
}

void TForm1::Label9Click()
{
    systemDrives().openDoor(ss(cbSource->currentText()));
}

// An optical device path is turned into its mount point first; if that gives an empty path,
// nothing opens.
void TForm1::Label18Click()
{
    std::string place = ss(cbSource->currentText());
    if (IsOpticalDevicePath(place))
        place = systemDrives().mountPointOf(place);
    if (!place.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(qs(place)));
}

// The wizard is shown from the event loop after this dialog's own exec loop has ended, and only
// while WizardForm is not null.
void TForm1::Label10Click()
{
    QDialog::reject();
    // Once this dialog's own loop has ended.
    QTimer::singleShot(0, [] {
        if (WizardForm)
            WizardForm->ShowAtPage(26);
    });
}

void TForm1::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("CreateJump"));
}
