/*
 * Builds the case menu: five one-shot entries that emit oneShot, and an "Automatically" sub-menu
 * whose entries emit automatic with the same CaseSender values. Each entry carries its sender in
 * its data and a string number for TranslateForm. The owner calls mark to set the check marks from
 * a stored rule and underlineChecked to read the underline entry back.
 */
#include "gui/widgets/casemenu.h"

#include "gui/widgets/controls.h"

#include <QActionGroup>

namespace {

// Each case rule appears twice, under one name in the one-shot list and another in the sub-menu,
// and both share one string number.
struct Entry
{
    const char* once;
    const char* automatic;
    int tag;
    CaseSender sender;
};

constexpr Entry kEntries[] = {
    {"N3", "N14", 1051, CaseSender::AllCapital},
    {"N4", "N15", 1052, CaseSender::AllLowerCase},
    {"N5", "N16", 1053, CaseSender::StartWithCapital},
    {"N6", "N17", 1054, CaseSender::EachWordCapital},
};

} // namespace

CaseMenu::CaseMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("PopupMenu1"));
    tagged(this, 1049);
    for (const Entry& e : kEntries)
        connect(addEntry(this, e.once, e.tag, e.sender), &QAction::triggered, this,
                [this, s = e.sender] { emit oneShot(s); });
    connect(addEntry(this, "N7", 1058, CaseSender::UnderlineSpace), &QAction::triggered, this,
            [this] { emit oneShot(CaseSender::UnderlineSpace); });
    addSeparator();

    QMenu* automaticMenu = addMenu(QString());
    automaticMenu->setObjectName(QStringLiteral("N12"));
    tagged(automaticMenu, 1055);
    // The group makes the mode entries exclusive, so checking one clears the others; the underline
    // entry is kept outside it and is checked on its own.
    auto* modes = new QActionGroup(automaticMenu);
    auto addMode = [&](const char* name, int tag, CaseSender sender) {
        QAction* a = addEntry(automaticMenu, name, tag, sender);
        a->setCheckable(true);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, sender] { emit automatic(sender); });
    };
    addMode("N13", 1056, CaseSender::DoNotReplace);
    for (const Entry& e : kEntries)
        addMode(e.automatic, e.tag, e.sender);
    automaticMenu->addSeparator();
    QAction* underline = addEntry(automaticMenu, "N18", 1058, CaseSender::UnderlineSpace);
    underline->setCheckable(true);
    connect(underline, &QAction::triggered, this,
            [this] { emit automatic(CaseSender::UnderlineSpace); });
}

QAction* CaseMenu::addEntry(QMenu* menu, const char* name, int tag, CaseSender sender)
{
    QAction* a = menu->addAction(QString());
    a->setObjectName(QLatin1String(name));
    tagged(a, tag);
    // Stored as an int so the value can be read back from the action's data.
    a->setData(static_cast<int>(sender));
    return a;
}

void CaseMenu::mark(int32_t rchange)
{
    const std::pair<const char*, CaseSender> marks[] = {
        {"N13", CaseSender::DoNotReplace},    {"N14", CaseSender::AllCapital},
        {"N15", CaseSender::AllLowerCase},    {"N16", CaseSender::StartWithCapital},
        {"N17", CaseSender::EachWordCapital}, {"N18", CaseSender::UnderlineSpace}};
    // findChild searches recursively, so it reaches entries in the sub-menu, and a name it cannot
    // find is skipped; CaseMenuChecked decides each mark from the stored rule.
    for (const auto& [name, entry] : marks)
        if (auto* a = findChild<QAction*>(QLatin1String(name)))
            a->setChecked(CaseMenuChecked(entry, rchange));
}

bool CaseMenu::underlineChecked() const
{
    const auto* a = findChild<QAction*>(QStringLiteral("N18"));
    return a && a->isChecked();
}
