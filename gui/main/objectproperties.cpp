/*
 * Builds and runs the object properties dialog. The constructor lays out an icon, a bold name line
 * and three captioned value lines, with a description editor above Ok and Cancel, and then
 * restores the saved placement. Each show not raised by the system re-applies the texts and calls
 * ShowObjectProperties. That method summarises the rows from selectedRows into the labels and the
 * memo: the search rows given by SetSearchRows when Source is 1, otherwise the content list's
 * selected ranges. Ok saves an edited, enabled memo to the focused row, refreshes the panel and
 * accepts, and every close passes through done, which stores the placement.
 */
#include "gui/main/objectproperties.h"

#include "base/globals.h"
#include "base/text.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "gui/main/contentlist.h"
#include "gui/main/dialogplace.h"
#include "gui/main/icons.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/plaintextedit.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TForm11> Form11;

namespace {

// Formats a catalogue date-time number as the current locale's short date and time, to the second;
// it is passed to TimeSpanText as the formatter for the oldest and newest times.
std::string dateTimeText(double dateTime)
{
    const CivilTime t = DateTimeToCivil(dateTime);
    return QLocale()
        .toString(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)),
                  QLocale::ShortFormat)
        .toStdString();
}

} // namespace

TForm11::TForm11(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));

    // All summary widgets sit in this panel, so its size hint can be used for the minimum height
    // at the end of the constructor.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    Image1 = new QLabel(top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(48, 48);
    Image1->setAlignment(Qt::AlignCenter);
    l1 = new QLabel(top);
    l1->setObjectName(QStringLiteral("l1"));
    QFont bold = l1->font();
    bold.setBold(true);
    l1->setFont(bold);
    // The value labels share their setup: they are selectable by mouse for copying, and their
    // small minimum width lets the grid squeeze them.
    const auto value = [top](const char* name) {
        auto* label = new QLabel(top);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(20);
        return label;
    };
    l1b = value("l1b");
    l2 = value("l2");
    l3 = value("l3");
    // Wrapping stays off for the name and all three values, so each keeps to a single line.
    for (QLabel* v : {l1, l1b, l2, l3})
        v->setWordWrap(false);
    // The name gets the same mouse selection as the values, since it was not built through the
    // lambda.
    l1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Each caption is tied to its value widget as buddy, so a mnemonic in the caption text moves
    // focus to that widget.
    const auto caption = [top](const char* name, QWidget* buddy) {
        auto* label = new QLabel(top);
        label->setObjectName(QLatin1String(name));
        label->setBuddy(buddy);
        return label;
    };
    Label4 = caption("Label4", l1b);
    Label2 = caption("Label2", l2);
    Label3 = caption("Label3", l3);
    Label1 = caption("Label1", l1);
    // Label1 gets a buddy and a text but is never placed in the grid, and it stays hidden.
    Label1->hide();
    Memo1 = new PlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab moves focus on instead of being typed into the description.
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label5 = caption("Label5", Memo1);

    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(4, 4, 8, 4);
    // The icon spans rows 0 and 1 in column 0, the captions go in column 1 and the values in
    // column 2, which alone stretches; the name spans both text columns.
    grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(l1, 0, 1, 1, 2);
    grid->addWidget(Label4, 1, 1);
    grid->addWidget(l1b, 1, 2);
    grid->addWidget(Label2, 2, 1);
    grid->addWidget(l2, 2, 2);
    grid->addWidget(Label3, 3, 1);
    grid->addWidget(l3, 3, 2);
    // The comment caption spans all three columns as the last grid row, right above the memo,
    // which sits outside the panel in the outer layout.
    grid->addWidget(Label5, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    // Only the memo takes stretch, so resizing the window grows the description area.
    layout->addWidget(Memo1, 1);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TForm11::Button1Click);
    // Cancel rejects without saving the memo.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // The texts must be in place before the size hints below are read, because the button and
    // panel hints depend on their captions.
    ApplyLanguage();
    // Room for both panels and a few lines of comment.
    setMinimumSize(Button1->sizeHint().width() + Button2->sizeHint().width() + 104,
                   top->sizeHint().height() + Button1->sizeHint().height() + 8 + 96);
    // This default size is set before LoadDialogPlace, so a saved placement applied by that call
    // can override it.
    resize(360, 320);
    LoadDialogPlace(this, "form11", "wsMax");
}

void TForm11::ApplyLanguage()
{
    setWindowTitle(LpText(11000));
    Label1->setText(LpText(11001));
    Label2->setText(LpText(11002));
    Label3->setText(LpText(11003));
    Button1->setText(LpText(11004));
    Button2->setText(LpText(11005));
    Label4->setText(LpText(11006));
    Label5->setText(LpText(11007));
    // The accessible name comes from the same caption text with colons removed and trimmed, so
    // "Comment:" becomes "Comment".
    Memo1->setAccessibleName(LpText(11007).remove(QLatin1Char(':')).trimmed());
}

// The rows are stored by value, and they are read only while Source is 1.
void TForm11::SetSearchRows(std::vector<ObjectRef> selected, ObjectRef focused)
{
    m_searchRows = std::move(selected);
    m_searchFocused = focused;
}

// For Source 0, every selected range of the content list, first to last inclusive, is paired with
// the current image; for example, ranges 2..4 and 7..7 give four refs. The result is empty when
// there is no content list or the current slot isn't loaded.
std::vector<ObjectRef> TForm11::selectedRows() const
{
    if (Source == 1)
        return m_searchRows;
    std::vector<ObjectRef> rows;
    if (!Form3 || !IsSlotLoaded(CurrentImage))
        return rows;
    for (const auto& [first, last] : Form3->ListV0->selectedRanges())
        for (int32_t row = first; row <= last; ++row)
            rows.push_back({CurrentImage, Form3->ListV0->rows().object(row)});
    return rows;
}

ObjectRef TForm11::focusedRow() const
{
    // With no search rows the stored focused ref is ignored and an empty ref is returned.
    if (Source == 1)
        return m_searchRows.empty() ? ObjectRef{} : m_searchFocused;
    if (!Form3 || !IsSlotLoaded(CurrentImage))
        return {};
    // For Source 0 this is the object at the list's focused row in the current image.
    return {CurrentImage, Form3->ListV0->rows().object(Form3->ListV0->focusedRow())};
}

void TForm11::ShowObjectProperties()
{
    const ObjectSummary s = SummarizeObjects(selectedRows());
    l1->setText(shownText(s.name));
    Image1->setPixmap(fileTypeIcon(s.icon).pixmap(32, 32));
    // The comments are kept as shown, so SaveObjectComment can pass them to KeepLineBreaks
    // together with the edited text.
    m_comments = s.comments;
    Memo1->setPlainText(shownText(s.comments));
    // The modified flag is reset after loading, so SaveObjectComment sees only changes typed
    // afterwards.
    Memo1->document()->setModified(false);
    // A disabled memo also makes SaveObjectComment return early and makes showEvent focus Ok
    // instead.
    Memo1->setEnabled(s.editable);
    l3->setText(shownText(TimeSpanText(s.oldest, s.newest, dateTimeText)));
    l1b->setText(shownText(s.total));
    // The total caption and value show only when the summary has a total text.
    Label4->setVisible(!s.total.empty());
    l1b->setVisible(!s.total.empty());
    l2->setText(shownText(s.sizeText));
}

void TForm11::SaveObjectComment()
{
    // Only what the user typed is written: a text shown and left alone keeps
    // the description as the image holds it.
    if (!Memo1->isEnabled() || !Memo1->document()->isModified())
        return;
    ::SaveObjectComment(focusedRow(),
                        KeepLineBreaks(Memo1->toPlainText().toStdString(), m_comments));
}

void TForm11::Button1Click()
{
    SaveObjectComment();
    // If the content list is gone, the panel refresh is skipped and the dialog still accepts.
    if (Form3)
        Form3->UpdatePanel();
    accept();
}

void TForm11::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // On a real showing, the texts and the summary are refreshed before the base handler runs, so
    // the window appears with current data.
    ApplyLanguage();
    ShowObjectProperties();
    QDialog::showEvent(event);
    // Focus is set after the base showEvent, once the dialog is being shown.
    if (Memo1->isEnabled())
        Memo1->setFocus();
    else
        Button1->setFocus();
}

void TForm11::done(int result)
{
    // done is the common path of accept, reject, Escape and the close button, so the placement is
    // saved however the dialog ends.
    SaveDialogPlace(this, "form11", "wsMax");
    QDialog::done(result);
}
