// The progress window: a bar and a growing list of lines while images are
// opened or saved. Created once at start, shown and hidden by its callers.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class LinkLabel;

class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // Appends a line and lets pending window messages run.
    void OutS(const QString& text);
    // Bar to its minimum, memo emptied.
    void ClearAll();
    // Remembers total, clears, bar from 0 to total / 1000, shows the window.
    void Start(int64_t total);
    // Bar at value / 1000; lets pending messages run.
    void SetProgress(int64_t value);
    // Bar full, window hidden, cleared.
    void Stop();
    // Texts from the language pack.
    void ApplyLanguage();
    // What the [Cancel] link (and Escape) does; by default nothing. A scan
    // sets it to stop itself while the window shows its progress.
    void SetCancelAction(std::function<void()> action);

    // The total of the last Start, shared by every caller.
    static int64_t Total;

    QLabel* Label1;
    QProgressBar* PB0;
    QPlainTextEdit* Memo;
    QLabel* Label4;
    LinkLabel* Label3;
    QTimer* Timer1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Timer1Timer();
    void Label3Click();

    std::function<void()> m_cancelAction;
};

// Null once the window is gone.
extern QPointer<TForm2> Form2;
