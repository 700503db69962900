/*
 * Builds the modal Yes/No/Cancel question dialog. Each answer is offered both as a push button and
 * as a side-panel link, and both are wired to the same handler; there is also an optional "for
 * all" check box and a help link. AskYesNoCancel sets the texts and enables controls from its
 * flags, then either takes the next queued answer or runs the dialog. A handler stores the answer
 * in the static Answer, ORed with ForAll when the shown box is ticked, and accepts. Answer is
 * reset to 0 for each question, so a dialog closed from its title bar returns 0.
 */
#include "gui/widgets/questionwindow.h"

#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TForm7> Form7;
int TForm7::Answer = 0;

TForm7::TForm7(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Kodal"));
    setWindowOpacity(0.94);
    setModal(true);

    lCaption = new QLabel(this);
    lCaption->setObjectName(QStringLiteral("lCaption"));
    QFont bold = lCaption->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lCaption->setFont(bold);
    ltext = new QLabel(this);
    ltext->setObjectName(QStringLiteral("ltext"));
    ltext->setAlignment(Qt::AlignCenter);
    ltext->setWordWrap(true);
    ltext->setMinimumWidth(320);
    CB = new QCheckBox(this);
    CB->setObjectName(QStringLiteral("CB"));
    tagged(CB, 2050);

    auto makeButton = [this](const char* name, int tag) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        tagged(b, tag);
        // With auto-default off, a button does not become Enter's default just by having focus.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = makeButton("Button1", 2033);
    Button3 = makeButton("Button3", 2034);
    Button5 = makeButton("Button5", 2032);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    auto makeLink = [side](const char* name, int tag) {
        auto* l = new LinkLabel(QString(), side);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    Label1 = makeLink("Label1", 2043);
    Label2 = makeLink("Label2", 2044);
    Label3 = makeLink("Label3", 2042);
    // It carries the object name "helpbutton", the help link that the F1 key handling declared in
    // helpwindow.h looks for.
    helpbutton = makeLink("helpbutton", 2040);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(helpbutton);
    sideLayout->addStretch(1);
    sideLayout->addWidget(Label1);
    sideLayout->addWidget(Label2);
    sideLayout->addWidget(Label3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button5);
    auto* main = new QVBoxLayout;
    main->addWidget(lCaption);
    main->addWidget(ltext, 1);
    main->addWidget(CB);
    main->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addWidget(side);

    connect(Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm7::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &TForm7::Button5Click);
    connect(Label1, &LinkLabel::clicked, this, &TForm7::Button1Click);
    connect(Label2, &LinkLabel::clicked, this, &TForm7::Button3Click);
    connect(Label3, &LinkLabel::clicked, this, &TForm7::Button5Click);
    connect(helpbutton, &LinkLabel::clicked, this, &TForm7::helpbuttonClick);

    ApplyLanguage();
}

void TForm7::ApplyLanguage()
{
    for (QObject* control : std::initializer_list<QObject*>{Button1, Button3, Button5, Label1,
                                                            Label2, Label3, helpbutton, CB}) {
        // Each control's "tag" property picks its language text; push buttons and the check box
        // take it through QAbstractButton, and links through QLabel.
        const QString text = LpText(control->property("tag").toInt());
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
    }
}

std::deque<int>& TForm7::queuedAnswers()
{
    // One static queue is shared by every TForm7 instance; answers are used first in, first out.
    static std::deque<int> answers;
    return answers;
}

void TForm7::setNextAnswer(int answer)
{
    queuedAnswers().push_back(answer);
}

void TForm7::clearAnswers()
{
    queuedAnswers().clear();
}

int TForm7::AskYesNoCancel(const QString& heading, const QString& text, int flags)
{
    Answer = 0;
    lCaption->setText(heading);
    ltext->setText(text);
    // Each flag bit enables a button and its matching link together; EnableYes|EnableNo, for
    // example, leaves Cancel disabled in both places.
    Button1->setEnabled(flags & EnableYes);
    Label1->setEnabled(flags & EnableYes);
    Button3->setEnabled(flags & EnableNo);
    Label2->setEnabled(flags & EnableNo);
    Button5->setEnabled(flags & EnableCancel);
    Label3->setEnabled(flags & EnableCancel);
    // A box ticked from the start shows even when it is locked: the answer
    // then goes for all, and the user should see that.
    CB->setVisible(flags & (EnableForAll | CheckForAll));
    // With CheckForAll and without EnableForAll, the box shows ticked but cannot be changed.
    CB->setEnabled(flags & EnableForAll);
    CB->setChecked(flags & CheckForAll);
    // The help link is enabled only when the help file exists.
    helpbutton->setEnabled(HelpFileExists());

    // The controls are set up before the queue is checked, so a test can inspect them. A queued
    // answer is returned as it stands, without ForAll taken from the check box.
    if (!queuedAnswers().empty()) {
        Answer = queuedAnswers().front();
        queuedAnswers().pop_front();
        return Answer;
    }
    // The dialog is resized to fit the new texts before each showing.
    adjustSize();
    exec();
    return Answer;
}

void TForm7::choose(int answer)
{
    // isHidden() reads the box's own hidden flag and not its parent's visibility. Example: a
    // shown, ticked box with Yes gives AnswerYes | ForAll.
    Answer = answer | (!CB->isHidden() && CB->isChecked() ? ForAll : 0);
    accept();
}

void TForm7::Button1Click()
{
    choose(AnswerYes);
}

void TForm7::Button3Click()
{
    choose(AnswerNo);
}

void TForm7::Button5Click()
{
    choose(AnswerCancel);
}

void TForm7::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("YNCJump"));
}

void TForm7::keyPressEvent(QKeyEvent* event)
{
    // Escape means Cancel even when the Cancel button is disabled.
    if (event->key() == Qt::Key_Escape) {
        Button5Click();
        return;
    }
    QDialog::keyPressEvent(event);
}
