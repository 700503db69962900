// Message, input and folder boxes of every Kodal window. Each records what it
// showed and takes queued answers, so window tests never block: a queued
// answer is used instead of showing the box.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

class KodalMessageBox
{
public:
    static QMessageBox::StandardButton
    show(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Test hooks: answers used by the next boxes, in order; an observer told of
    // every box (shown or answered from the queue).
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void clearAnswers();
    using Observer = std::function<void(const QString& caption, const QString& text)>;
    static void setObserver(Observer observer);
    static QString lastCaption();
    static QString lastText();
    static int count();
};

class KodalInputBox
{
public:
    // False when the user cancels; value holds the initial text and the result.
    static bool getText(QWidget* parent, const QString& caption, const QString& prompt,
                        QString& value);
    // Test hook: the next box answers text (nullopt: cancelled).
    static void setNextText(std::optional<QString> text);
};

class KodalFileDialog
{
public:
    // Existing files chosen to open (several at once); empty when cancelled.
    static QStringList openFiles(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    // The file chosen to save to (suffix added to a name without one); empty
    // when cancelled.
    static QString saveFile(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter, const QString& suffix);
    // Test hook: the next dialog answers files (nullopt: cancelled); a save
    // dialog takes the first.
    static void setNextFiles(std::optional<QStringList> files);
};

class KodalFolderDialog
{
public:
    // The chosen folder, nullopt when cancelled. An initial folder that does
    // not exist is not preselected.
    static std::optional<QString> choose(QWidget* parent, const QString& caption,
                                         const QString& initial);
    // Test hook: the next dialog answers folder (nullopt: cancelled).
    static void setNextFolder(std::optional<QString> folder);
};
