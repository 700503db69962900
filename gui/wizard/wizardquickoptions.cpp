// Quick creation's "select..." pages: 27 (automatic descriptions and the mask
// list, as on the create dialog) and 30 (limits and file times). They share
// their keys with the create dialog.
#include "core/create/createsettings.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/wizard/wizardwindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* sign(QWidget* parent, const char* name, int hintTag, const char* text)
{
    auto* b = named(new QToolButton(parent), name, hintTag);
    b->setText(QLatin1String(text));
    b->setMinimumWidth(28);
    return b;
}

} // namespace

void TWizardForm::buildQuickOptionPages()
{
    QWidget* page27 = PageSheet(WizardPages::QuickOptions);
    QAutoDiz = named(new QCheckBox(page27), "CheckBox8", 1017);
    QId3 = named(new QCheckBox(page27), "CheckBox9", 1018);
    QFilter = named(new QCheckBox(page27), "CheckBox10", 1082);
    QBbs = named(new QCheckBox(page27), "CheckBox11", 1083);
    QInclude = named(new QCheckBox(page27), "CheckBox12", 1070);
    QMasks = named(new QListWidget(page27), "ListBox2");
    QToolButton* add = sign(page27, "Button15", 1071, "+");
    QToolButton* remove = sign(page27, "Button16", 1072, "-");
    QToolButton* edit = sign(page27, "Button17", 1073, "*");
    auto* defaults = named(new QPushButton(page27), "Button18", 1074);
    defaults->setAutoDefault(false);
    QMasks->setAccessibleName(LpText(1070));
    auto* buttons = new QVBoxLayout;
    for (QWidget* b : std::initializer_list<QWidget*>{add, remove, edit})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(defaults);
    auto* grid = new QGridLayout(page27);
    grid->setContentsMargins(16, 8, 16, 4);
    grid->addWidget(QAutoDiz, 0, 0, 1, 2);
    grid->addWidget(QId3, 1, 0, 1, 2);
    grid->addWidget(QFilter, 2, 0, 1, 2);
    grid->addWidget(QBbs, 3, 0, 1, 2);
    grid->addWidget(QInclude, 4, 0, 1, 2);
    grid->addWidget(QMasks, 5, 0);
    grid->addLayout(buttons, 5, 1);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);

    auto enable = [=, this] {
        const bool on = QAutoDiz->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{QId3, QFilter, QBbs, QInclude})
            w->setEnabled(on);
        const bool masks = on && QInclude->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{QMasks, add, remove, edit, defaults})
            w->setEnabled(masks);
    };
    connect(QAutoDiz, &QCheckBox::toggled, this, enable);
    connect(QInclude, &QCheckBox::toggled, this, enable);
    auto askMask = [this](int caption, QString& mask) {
        if (!KodalInputBox::getText(this, LpText(caption), LpText(1079), mask))
            return false;
        mask = QString::fromStdString(NormalizeMask(mask.toStdString()));
        return !mask.isEmpty();
    };
    connect(add, &QToolButton::clicked, this, [this, askMask] {
        QString mask;
        if (askMask(1071, mask))
            QMasks->addItem(mask);
    });
    auto editMask = [this, askMask] {
        QListWidgetItem* item = QMasks->currentItem();
        QString mask = item ? item->text() : QString();
        if (item && askMask(1073, mask))
            item->setText(mask);
    };
    connect(edit, &QToolButton::clicked, this, editMask);
    connect(QMasks, &QListWidget::itemDoubleClicked, this, editMask);
    connect(remove, &QToolButton::clicked, this, [this] { delete QMasks->currentItem(); });
    connect(defaults, &QPushButton::clicked, this, [this] {
        if (KodalMessageBox::show(this, LpText(1074), LpText(1080), QMessageBox::Question,
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        QMasks->clear();
        for (const std::string& mask : DefaultMaskList())
            QMasks->addItem(QString::fromStdString(mask));
    });
    m_steps[WizardPages::QuickOptions].show = [this, enable] {
        const CreateDialogSettings s = LoadCreateDialogSettings();
        QAutoDiz->setChecked(s.AutoDiz);
        QId3->setChecked(s.Id3);
        QFilter->setChecked(s.SymbolFilter);
        QBbs->setChecked(s.Bbs);
        QInclude->setChecked(s.Include);
        QMasks->clear();
        for (const std::string& mask : s.IncludeMasks)
            QMasks->addItem(QString::fromStdString(mask));
        enable();
    };

    QWidget* page30 = PageSheet(WizardPages::QuickLimits);
    auto* limits = named(new QGroupBox(page30), "GroupBox4", 1075);
    QLimit1 = named(new QCheckBox(limits), "CheckBox13", 1076);
    QILimit1 = named(new QSpinBox(limits), "SpinEdit3");
    QILimit1->setRange(LimitBytesMin, LimitBytesMax);
    QILimit1->setSingleStep(1000);
    QLimit2 = named(new QCheckBox(limits), "CheckBox14", 1076);
    QILimit2 = named(new QSpinBox(limits), "SpinEdit4");
    QILimit2->setRange(LimitLinesMin, LimitLinesMax);
    QILimit2->setSingleStep(10);
    QFileTime = named(new QCheckBox(page30), "CheckBox15", 1020);
    auto* limitGrid = new QGridLayout(limits);
    limitGrid->addWidget(QLimit1, 0, 0);
    limitGrid->addWidget(QILimit1, 0, 1);
    limitGrid->addWidget(named(new QLabel(limits), "Label46", 1077), 0, 2);
    limitGrid->addWidget(QLimit2, 1, 0);
    limitGrid->addWidget(QILimit2, 1, 1);
    limitGrid->addWidget(named(new QLabel(limits), "Label47", 1078), 1, 2);
    limitGrid->setColumnStretch(3, 1);
    QILimit1->setAccessibleName(LpText(1077));
    QILimit2->setAccessibleName(LpText(1078));
    auto* layout30 = new QVBoxLayout(page30);
    layout30->setContentsMargins(16, 12, 16, 4);
    layout30->addWidget(limits);
    layout30->addWidget(QFileTime);
    QArchives = named(new QCheckBox(page30), "CheckBox16", 1060);
    layout30->addWidget(QArchives);
    layout30->addStretch(1);
    connect(QLimit1, &QCheckBox::toggled, QILimit1, &QWidget::setEnabled);
    connect(QLimit2, &QCheckBox::toggled, QILimit2, &QWidget::setEnabled);
    m_steps[WizardPages::QuickLimits].show = [this] {
        const CreateDialogSettings s = LoadCreateDialogSettings();
        QLimit1->setChecked(s.Limit1);
        QLimit2->setChecked(s.Limit2);
        QILimit1->setValue(s.ILimit1);
        QILimit2->setValue(s.ILimit2);
        QILimit1->setEnabled(s.Limit1);
        QILimit2->setEnabled(s.Limit2);
        QFileTime->setChecked(s.AddFileTime);
        QArchives->setChecked(s.Archives);
    };
    m_steps[WizardPages::QuickLimits].forward = [this] {
        CreateDialogSettings s = LoadCreateDialogSettings();
        s.AutoDiz = QAutoDiz->isChecked();
        s.Id3 = QId3->isChecked();
        s.SymbolFilter = QFilter->isChecked();
        s.Bbs = QBbs->isChecked();
        s.Include = QInclude->isChecked();
        s.IncludeMasks.clear();
        for (int i = 0; i < QMasks->count(); ++i)
            s.IncludeMasks.push_back(QMasks->item(i)->text().toStdString());
        s.Limit1 = QLimit1->isChecked();
        s.Limit2 = QLimit2->isChecked();
        s.ILimit1 = QILimit1->value();
        s.ILimit2 = QILimit2->value();
        s.AddFileTime = QFileTime->isChecked();
        s.Archives = QArchives->isChecked();
        SaveCreateDialogSettings(s);
        QuickSetFromOptions(m_quick->Set, s);
        return true;
    };
}
