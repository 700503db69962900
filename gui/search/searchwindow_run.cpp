// The search window at work: a search run over the engine, the list's sort
// and column clicks, Go to, and the popup's commands.
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/main/contentlist.h"
#include "gui/main/imageproperties.h"
#include "gui/main/mainwindow.h"
#include "gui/main/objectproperties.h"
#include "gui/search/resultsmodel.h"
#include "gui/search/searchwindow.h"
#include "gui/search/searchwindow_sink.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Both date bounds pass through here with the same time of day. The civil fields are packed by
// CivilToPacked and narrowed to int32.
int32_t packedOf(const QDate& date, const QTime& time)
{
    CivilTime t;
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.hour = time.hour();
    t.minute = time.minute();
    t.second = time.second();
    return static_cast<int32_t>(CivilToPacked(t));
}

} // namespace

// ---- The sink -------------------------------------------------------------------

void Tasform::Sink::addHit(const SearchHit& hit)
{
    // Events run only when the row count is a multiple of 1024 and at least 100 ms have passed
    // since they last ran. For example, 2048 rows after 150 ms calls processEvents, but 2049 rows
    // does not.
    SearchResults::addHit(hit);
    if ((rows.size() & 1023u) == 0 && m_clock.isValid() && m_clock.elapsed() >= 100)
        processEvents();
}

void Tasform::Sink::status(std::string_view text)
{
    m_window.setStatus(qs(text));
}

void Tasform::Sink::processEvents()
{
    // New rows join the list a few times a second: each join lays the
    // whole list out again, so a long list is joined less often.
    const qint64 every = rows.size() < 100000 ? 100 : 300;
    // New rows join the list at most every 100 ms below 100000 rows, and every 300 ms from there
    // on. An invalid timer, as after restartClock, shows them at once.
    if (!m_shown.isValid() || m_shown.elapsed() >= every) {
        m_window.m_model->showNew();
        m_shown.start();
    }
    ui().processEvents();
    // The clock restarts here, so the 100 ms gap in addHit is counted from the last time events
    // ran.
    m_clock.start();
}

bool Tasform::Sink::prepareRequest(SearchRequest& request)
{
    return m_window.prepareRequest(request);
}

// ---- Searching ----------------------------------------------------------------------

bool Tasform::prepareRequest(SearchRequest& request)
{
    // Both is the default, and the last checked radio wins. If none is checked, the request stays
    // on both.
    request.how = SEARCH_HOW_BOTH;
    for (int i = 0; i < 3; ++i)
        if (How[i]->isChecked())
            request.how = i;
    request.comm = CheckBox3->isChecked();
    request.archives = CheckBox6->isChecked();
    request.caseSensitive = false;
    // With no type chosen, the first entry is selected so currentData has a value to read.
    if (cbType->currentIndex() < 0)
        cbType->setCurrentIndex(0);
    request.fileType = cbType->currentData().toInt();
    request.dateOn = CheckBox1->isChecked();
    request.dateFrom = packedOf(DateTimePicker1->date(), m_createdTime);
    request.dateTo = packedOf(DateTimePicker2->date(), m_createdTime);
    request.sizeOn = CheckBox2->isChecked();
    request.sizeOp = ComboBox4->currentIndex();
    if (request.sizeOn) {
        bool ok = false;
        // The size text is trimmed and parsed only while the size filter is on. " 12 " is read as
        // 12, while "12kb" shows the warning and returns false.
        const int value = Edit1->text().trimmed().toInt(&ok);
        if (!ok) {
            KodalMessageBox::show(
                this, QStringLiteral("Kodal"),
                QStringLiteral("'%1' is not a valid integer value").arg(Edit1->text()),
                QMessageBox::Warning);
            return false;
        }
        request.size = SearchSizeBytes(value, ComboBox5->currentIndex());
    }
    return true;
}

void Tasform::Button1Click()
{
    const QString what = ComboBox1->currentText();
    SearchOptions options;
    options.request.text = what.toStdString();
    // The Where text as shown is turned into a logical path before the engine sees it.
    options.where = LogicalFromShown(ComboBox2->currentText().toStdString(), ShownSlash());
    options.groupByImage = CheckBox4->isChecked();
    // Nothing to search, a second start (which stops the running search) or
    // a text the engine refuses: the engine says so, the list stays.
    if (what.isEmpty() || Searching() || !SearchTextProblem(options.request.text).empty()) {
        m_engine.Search(options, *m_sink);
        return;
    }
    SetRunning(true);
    setStatus(LpText(14032));
    setStatus(LpText(14033));
    // Updates are off while the old rows are cleared and turned back on straight after.
    LV->setUpdatesEnabled(false);
    m_model->clear();
    LV->setUpdatesEnabled(true);
    // The timers restart so streaming counts from the start of this run.
    m_sink->restartClock();
    m_engine.Search(options, *m_sink);
    // Rows found since the last join are shown once the engine returns.
    m_model->showNew();
    SetRunning(false);
    // The search may have loaded images.
    ui().updateImagesCombo();
    // The combo is rebuilt only when the history really changed. setEditText then puts back the
    // typed text, which the rebuild cleared.
    if (UpdateSearchHistory(m_history, options.request.text, m_model->rowCount())) {
        ComboBox1->clear();
        for (const std::string& entry : m_history)
            ComboBox1->addItem(QString::fromStdString(entry));
    }
    ComboBox1->setEditText(what);
    m_model->sortRows(m_sort);
    LogLine(SEARCH_END_LINE);
}

void Tasform::StaticText3Click()
{
    m_engine.stop();
}

void Tasform::StaticText1Click()
{
    m_engine.stop();
    reject();
}

// ---- The list ---------------------------------------------------------------------

int Tasform::selectedRow() const
{
    const QModelIndexList rows = LV->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

int32_t Tasform::ObjectOfRow(int64_t i) const
{
    // An index outside 0 to INT32_MAX gives -1 without asking the model.
    const SearchRow* r = i >= 0 && i <= INT32_MAX ? m_model->row(static_cast<int>(i)) : nullptr;
    return r ? r->ref.object : -1;
}

int32_t Tasform::SlotOfRow(int64_t i) const
{
    const SearchRow* r = i >= 0 && i <= INT32_MAX ? m_model->row(static_cast<int>(i)) : nullptr;
    return r ? r->ref.slot : -1;
}

void Tasform::LVColumnClick(int column)
{
    SearchColumnClick(m_sort, column);
    UpdateColumnCaptions();
    // Rows are sorted once the walk is over.
    if (!Searching())
        m_model->sortRows(m_sort);
}

void Tasform::LVClick()
{
    // Goes to the selected row in the main window and closes this dialog. Nothing happens when no
    // row is selected or the main window is gone.
    const SearchRow* r = m_model->row(selectedRow());
    if (!r || !Form3)
        return;
    const SearchGoToTarget target = SearchGoTo(r->ref, r->caption);
    if (!target.ok)
        return;
    // The panel changes only for a different slot, but it is refreshed either way.
    if (CurrentImage != target.slot)
        ui().changePanel(target.slot);
    ui().updatePanel();
    // The object is focused only when it has a row in the main list.
    if (target.select > 0) {
        const int32_t row = Form3->ListV0->rows().rowOf(target.select);
        if (row >= 0)
            Form3->ListV0->focusRow(row);
    }
    if (target.imageRow)
        Form3->Tree->setFocus();
    else
        Form3->ListV0->currentView()->setFocus();
    accept();
}

void Tasform::Properties2Click()
{
    const SearchRow* r = m_model->row(selectedRow());
    if (!r)
        return;
    // The clicked row's image or object, not what the main window shows.
    if (r->imageRow) {
        if (Form9 && IsSlotLoaded(r->ref.slot)) {
            Form9->Slot = r->ref.slot;
            Form9->exec();
        }
    } else if (Form11 && IsSlotLoaded(r->ref.slot)) {
        const ObjectRef row{r->ref.slot, r->ref.object};
        // The properties form is pointed at this one row while it runs modally. It is reset
        // afterwards so its next opening does not see search rows.
        Form11->Source = 1;
        Form11->SetSearchRows({row}, row);
        Form11->exec();
        Form11->Source = 0;
        Form11->SetSearchRows({}, {});
    }
}

void Tasform::Copy1Click()
{
    // The path as the list shows it.
    const int row = selectedRow();
    if (row >= 0)
        QGuiApplication::clipboard()->setText(m_model->index(row, 0).data().toString());
}
