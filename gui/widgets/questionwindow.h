// The question window: Yes/No/Cancel with an optional "... for all" box.
#pragma once

#include <QDialog>
#include <QPointer>
#include <deque>

class QCheckBox;
class QLabel;
class QPushButton;
class LinkLabel;

class TForm7 : public QDialog
{
    Q_OBJECT

public:
    // Flags of AskYesNoCancel.
    static constexpr int EnableYes = 1;
    static constexpr int EnableNo = 2;
    static constexpr int EnableCancel = 4;
    static constexpr int EnableForAll = 256;
    static constexpr int CheckForAll = 512;
    // Answers: one of these, plus ForAll when the box was ticked; 0 when the
    // window was closed without a choice.
    static constexpr int AnswerYes = 1;
    static constexpr int AnswerNo = 2;
    static constexpr int AnswerCancel = 4;
    static constexpr int ForAll = 256;

    explicit TForm7(QWidget* parent = nullptr);

    // Shows the question modally and returns the answer.
    int AskYesNoCancel(const QString& heading, const QString& text, int flags);
    void ApplyLanguage();

    void Button1Click(); // Yes
    void Button3Click(); // No
    void Button5Click(); // Cancel
    void helpbuttonClick();

    // Test hook: the next questions answer these without showing the window.
    static void setNextAnswer(int answer);
    static void clearAnswers();

    // The answer of the last question.
    static int Answer;

    QLabel* lCaption;
    QLabel* ltext;
    QPushButton* Button1;
    QPushButton* Button3;
    QPushButton* Button5;
    LinkLabel* Label1;
    LinkLabel* Label2;
    LinkLabel* Label3;
    LinkLabel* helpbutton;
    QCheckBox* CB;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int answer);
    static std::deque<int>& queuedAnswers();
};

// Null once the window is gone.
extern QPointer<TForm7> Form7;
