// The wizard's introduction (page 0) and main menu (page 1, which also leads
// to the main window's rescan of the image it shows), and the fixed
// label of placeholder page 25.
#include "base/globals.h"
#include "base/stats.h"
#include "core/catalog/registry.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/plaintextedit.h"
#include "gui/wizard/wizardwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* note(QWidget* parent, const char* name, int tag)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    tagged(label, tag);
    label->setWordWrap(true);
    label->setContentsMargins(16, 0, 0, 4);
    label->setStyleSheet(QStringLiteral("color: #555;"));
    return label;
}

} // namespace

void TWizardForm::buildMenuPages()
{
    QWidget* intro = PageSheet(WizardPages::Intro);
    auto* title = new QLabel(intro);
    title->setObjectName(QStringLiteral("Label1"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text = new PlainTextEdit(intro);
    text->setObjectName(QStringLiteral("Memo1"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(16, 12, 16, 4);
    introLayout->addWidget(title);
    introLayout->addWidget(text, 1);
    m_steps[WizardPages::Intro].show = [] { statistics().add("WIZ.FRST.S", 1); };

    QWidget* menu = PageSheet(WizardPages::Menu);
    auto* heading = new QLabel(menu);
    heading->setObjectName(QStringLiteral("Label2"));
    tagged(heading, 12013);
    heading->setFont(bold);
    auto link = [menu](const char* name) {
        auto* l = new LinkLabel(QString(), menu);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    LinkLabel* quick = link("Label5");
    LinkLabel* create = link("Label6");
    LinkLabel* search = link("Label7");
    search->setEnabled(false); // the wizard's search flow is switched off
    LinkLabel* exportLink = link("Label8");
    LinkLabel* rescan = link("Label14");
    LinkLabel* about = link("Label9");
    CheckBox1 = new QCheckBox(menu);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    tagged(CheckBox1, 12019);
    auto* menuLayout = new QVBoxLayout(menu);
    menuLayout->setContentsMargins(16, 12, 16, 4);
    menuLayout->addWidget(heading);
    menuLayout->addSpacing(6);
    menuLayout->addWidget(quick);
    menuLayout->addWidget(note(menu, "Label10", 12015));
    menuLayout->addWidget(create);
    menuLayout->addWidget(note(menu, "Label11", 12011));
    menuLayout->addWidget(search);
    menuLayout->addWidget(note(menu, "Label12", 12016));
    menuLayout->addWidget(exportLink);
    menuLayout->addWidget(note(menu, "Label13", 12017));
    menuLayout->addWidget(rescan);
    menuLayout->addWidget(note(menu, "Label15", 12338));
    menuLayout->addStretch(1);
    menuLayout->addWidget(about);
    menuLayout->addWidget(CheckBox1);

    connect(quick, &LinkLabel::clicked, this, [this] {
        freshQuickSet();
        SetPage(WizardPages::QuickSettings);
    });
    connect(create, &LinkLabel::clicked, this, [this] {
        freshStepSet();
        SetPage(WizardPages::CreateSource);
    });
    connect(exportLink, &LinkLabel::clicked, this, [this] { SetPage(WizardPages::ExportAbout); });
    // The main window rescans the image it shows, once the wizard is closed.
    connect(rescan, &LinkLabel::clicked, this, [this] {
        if (!Form3 || !IsSlotLoaded(CurrentImage))
            return;
        reject();
        QTimer::singleShot(0, Form3.data(), [] {
            if (Form3)
                Form3->rescanCurrentImage();
        });
    });
    m_steps[WizardPages::Menu].show = [rescan] {
        rescan->setEnabled(Form3 && IsSlotLoaded(CurrentImage));
    };
    connect(about, &LinkLabel::clicked, this, [this] { SetPage(WizardPages::Intro); });
    connect(CheckBox1, &QCheckBox::clicked, this, &TWizardForm::Conf12save);

    auto* placeholder = new QLabel(QStringLiteral("Kodal"), PageSheet(25));
    placeholder->setObjectName(QStringLiteral("Label58"));
}

void TWizardForm::menuLanguage()
{
    QWidget* intro = PageSheet(WizardPages::Intro);
    intro->findChild<QLabel*>(QStringLiteral("Label1"))->setText(LpText(12002));
    auto* text = intro->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    text->setPlainText(LpText(12003) + QStringLiteral("\n\n") + LpText(12004));
    text->setAccessibleName(LpText(12002));
    QWidget* menu = PageSheet(WizardPages::Menu);
    const std::pair<const char*, int> links[] = {{"Label5", 12014},  {"Label6", 12009},
                                                 {"Label7", 12010},  {"Label8", 12012},
                                                 {"Label14", 12337}, {"Label9", 12018}};
    for (const auto& [name, tag] : links)
        menu->findChild<LinkLabel*>(QLatin1String(name))->setText(LpText(tag));
}
