/*
 * Wraps message, input, folder and file dialogs around a single process-wide BoxState, which both
 * the dialogs and the test hooks read and write. Each call first consumes a pending hook answer
 * without showing anything. Failing that, it returns at once while ClosingUnattended is set, or
 * else it runs the Qt dialog. ClosingUnattended is checked again after a modal dialog returns,
 * because it may become set while the dialog runs, and then the user's choice is dropped for the
 * unattended result. Message boxes keep a queue of answers, while the text, folder and file hooks
 * each hold a single pending answer.
 */
#include "gui/widgets/msgbox.h"

#include "base/globals.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <deque>

namespace {

// Each haveX flag records that a hook answer is pending, apart from nextX, so a pending cancel
// (nullopt) differs from no hook at all. The file hook is shared by openFiles and saveFile, and
// whichever of them runs next takes it.
struct BoxState
{
    std::deque<QMessageBox::StandardButton> answers;
    KodalMessageBox::Observer observer;
    QString caption;
    QString text;
    int count = 0;
    bool haveText = false;
    std::optional<QString> nextText;
    bool haveFolder = false;
    std::optional<QString> nextFolder;
    bool haveFiles = false;
    std::optional<QStringList> nextFiles;
};

BoxState& state()
{
    // The state is created on first use and shared by every box and hook.
    static BoxState s;
    return s;
}

// The answer of a box nobody is there to answer (a termination signal is
// closing Kodal): the one that does least.
QMessageBox::StandardButton unattendedAnswer(QMessageBox::StandardButtons buttons)
{
    // The list order is the order of preference: Yes|No|Cancel gives Cancel, Ok alone gives Ok,
    // and Yes|No gives No; buttons with none of these give NoButton.
    for (const QMessageBox::StandardButton b :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ignore,
          QMessageBox::Close, QMessageBox::Ok})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

} // namespace

QMessageBox::StandardButton KodalMessageBox::show(QWidget* parent, const QString& caption,
                                                  const QString& text, QMessageBox::Icon icon,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    BoxState& s = state();
    s.caption = caption;
    s.text = text;
    // Caption, text and count are recorded and the observer is called before the queue is looked
    // at, so queued answers show up in lastText() and count() just as shown boxes do.
    ++s.count;
    if (s.observer)
        s.observer(caption, text);
    // A queued answer is returned as it was queued, without checking it against buttons.
    if (!s.answers.empty()) {
        const QMessageBox::StandardButton answer = s.answers.front();
        s.answers.pop_front();
        return answer;
    }
    if (ClosingUnattended)
        return unattendedAnswer(buttons);
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    return ClosingUnattended ? unattendedAnswer(buttons) : answer;
}

void KodalMessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    state().answers.push_back(answer);
}

void KodalMessageBox::clearAnswers()
{
    state().answers.clear();
}

void KodalMessageBox::setObserver(Observer observer)
{
    state().observer = std::move(observer);
}

QString KodalMessageBox::lastCaption()
{
    return state().caption;
}

QString KodalMessageBox::lastText()
{
    return state().text;
}

int KodalMessageBox::count()
{
    return state().count;
}

bool KodalInputBox::getText(QWidget* parent, const QString& caption, const QString& prompt,
                            QString& value)
{
    BoxState& s = state();
    if (s.haveText) {
        s.haveText = false;
        // A pending nullopt acts as a cancel: it returns false and leaves value as it was.
        if (!s.nextText)
            return false;
        value = *s.nextText;
        return true;
    }
    if (ClosingUnattended)
        return false;
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // Only an accepted dialog replaces value; a cancel leaves the caller's initial text in place.
    if (ok && !ClosingUnattended)
        value = text;
    return ok;
}

void KodalInputBox::setNextText(std::optional<QString> text)
{
    state().haveText = true;
    state().nextText = std::move(text);
}

std::optional<QString> KodalFolderDialog::choose(QWidget* parent, const QString& caption,
                                                 const QString& initial)
{
    BoxState& s = state();
    if (s.haveFolder) {
        s.haveFolder = false;
        return s.nextFolder;
    }
    if (ClosingUnattended)
        return std::nullopt;
    const QString start = QDir(initial).exists() ? initial : QString();
    const QString folder = QFileDialog::getExistingDirectory(parent, caption, start);
    // QFileDialog reports a cancel as an empty path, which becomes nullopt here.
    if (folder.isEmpty() || ClosingUnattended)
        return std::nullopt;
    return folder;
}

void KodalFolderDialog::setNextFolder(std::optional<QString> folder)
{
    state().haveFolder = true;
    state().nextFolder = std::move(folder);
}

QStringList KodalFileDialog::openFiles(QWidget* parent, const QString& caption,
                                       const QString& folder, const QString& filter)
{
    BoxState& s = state();
    if (s.haveFiles) {
        s.haveFiles = false;
        // A pending nullopt becomes an empty list, the same result as a cancelled dialog.
        return s.nextFiles.value_or(QStringList());
    }
    if (ClosingUnattended)
        return {};
    const QStringList files = QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    return ClosingUnattended ? QStringList() : files;
}

QString KodalFileDialog::saveFile(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter, const QString& suffix)
{
    BoxState& s = state();
    if (s.haveFiles) {
        s.haveFiles = false;
        // value(0) gives an empty string for an empty list, so both nullopt and an empty list mean
        // a cancelled save.
        return s.nextFiles.value_or(QStringList()).value(0);
    }
    if (ClosingUnattended)
        return {};
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || ClosingUnattended)
        return {};
    return dialog.selectedFiles().constFirst();
}

void KodalFileDialog::setNextFiles(std::optional<QStringList> files)
{
    // Setting the hook twice before a dialog runs keeps only the second answer.
    state().haveFiles = true;
    state().nextFiles = std::move(files);
}
