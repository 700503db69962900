/*
 * Builds what a screen reader walks for the content list. The factory gives ContentList a pane
 * whose only child is its current view, and gives ContentGrid a list whose children are per-row
 * item objects. GridAccessible::child creates grid items lazily, registers them with QAccessible
 * so they get ids, and caches them by row number in m_items. Because an item knows its row only by
 * number, ForgetContentItems deletes the whole cache whenever the model's rows shift. Every item
 * method reads the grid and its model live, so it reports whatever that row holds at the moment of
 * the call.
 */
#include "gui/main/contentaccess.h"

#include "gui/main/contentgrid.h"
#include "gui/main/contentlist.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>
#include <unordered_map>

namespace {

// One row of the grid. Holds the grid by a guarded pointer: a reader may ask
// an item about a grid that is gone.
class GridItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Only the row number is kept, not a persistent index, so after a sort the same item would
    // describe whatever row now has that number.
    GridItemAccessible(ContentGrid* grid, int row) : m_grid(grid), m_row(row) {}

    // Every other method checks this first. For example, if a folder shrinks from 10 rows to 5, an
    // item made for row 7 turns invalid rather than reading past the model.
    bool isValid() const override
    {
        return m_grid && m_grid->model() && m_row >= 0 &&
               m_row < m_grid->model()->rowCount(m_grid->rootIndex());
    }
    // The item is not a QObject, so parent() and the grid's id map are what tie it to the grid.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Through the factory below, this is the grid's GridAccessible.
    QAccessibleInterface* parent() const override
    {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QAbstractItemModel* model = m_grid->model();
        // The spoken name prefers AccessibleTextRole and falls back to the displayed text when
        // that role is empty.
        if (t == QAccessible::Name) {
            // What the row says to a listener, where it differs from what it shows.
            const QModelIndex name = model->index(m_row, 0, m_grid->rootIndex());
            const QString spoken = name.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? name.data().toString() : spoken;
        }
        if (t == QAccessible::Description) {
            // The report style's other columns (size, time), as they read there.
            QStringList parts;
            for (int column = 1; column < model->columnCount(m_grid->rootIndex()); ++column) {
                const QString value =
                    model->index(m_row, column, m_grid->rootIndex()).data().toString();
                // Empty cells are left out, so a row with size "12 KB" and an empty description
                // reads "12 KB", with no trailing comma.
                if (!value.isEmpty())
                    parts << value;
            }
            return parts.join(QStringLiteral(", "));
        }
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->visualRect(index());
        // visualRect is in viewport coordinates; mapping its corner through the viewport gives the
        // screen position a reader expects.
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QModelIndex i = index();
        s.selectable = true;
        s.focusable = true;
        s.selected = m_grid->selectionModel() && m_grid->selectionModel()->isSelected(i);
        s.focused = m_grid->hasFocus() && m_grid->currentIndex() == i;
        // Grid hidden means the report style is on top, so every row of the grid reports itself
        // invisible.
        s.invisible = !m_grid->isVisible();
        // A row that is scrolled out of view is still valid but is marked offscreen.
        s.offscreen = !m_grid->viewport()->rect().intersects(m_grid->visualRect(i));
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; every other interface type gets nullptr.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        return {pressAction(), toggleAction(), setFocusAction()};
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        const QModelIndex i = index();
        // Both of these actions move the current row to this row and scroll it into view. The
        // press action also emits doubleClicked, which ContentList turns into rowActivated.
        if (name == setFocusAction() || name == pressAction()) {
            m_grid->setFocus(Qt::OtherFocusReason);
            m_grid->setCurrentIndex(i);
            m_grid->scrollTo(i);
        }
        // Pressing a row opens it, as a double click does.
        if (name == pressAction())
            emit m_grid->doubleClicked(i);
        else if (name == toggleAction() && m_grid->selectionModel())
            m_grid->selectionModel()->select(i, QItemSelectionModel::Toggle |
                                                    QItemSelectionModel::Rows);
    }

private:
    QModelIndex index() const { return m_grid->model()->index(m_row, 0, m_grid->rootIndex()); }

    // The pointer turns null when the grid is destroyed, which makes isValid() false.
    QPointer<ContentGrid> m_grid;
    int m_row;
};

// The grid as a list of its rows. Items are registered (so a reader can hold
// them by id) as they are asked for, and forgotten when the rows change.
class GridAccessible : public QAccessibleWidget
{
public:
    explicit GridAccessible(ContentGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
    // Registered items would otherwise outlive the list that handed them out.
    ~GridAccessible() override { forgetItems(); }

    ContentGrid* grid() const { return static_cast<ContentGrid*>(widget()); }

    int rows() const
    {
        const QAbstractItemModel* model = grid()->model();
        return model ? model->rowCount(grid()->rootIndex()) : 0;
    }

    int childCount() const override { return rows(); }

    QAccessibleInterface* child(int index) const override
    {
        // Row numbers outside the model give nullptr. A cached row is found again through its id,
        // so a reader gets the same object each time it asks.
        if (index < 0 || index >= rows())
            return nullptr;
        if (const auto found = m_items.find(index); found != m_items.end())
            return QAccessible::accessibleInterface(found->second);
        auto* item = new GridItemAccessible(grid(), index);
        // QAccessible holds the item from here on; forgetItems is what deletes it.
        m_items.emplace(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    // This is a linear search over the cached items. Only rows already handed out by child() can
    // be found; any other interface gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [row, id] : m_items)
            if (QAccessible::accessibleInterface(id) == child)
                return row;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = grid()->indexAt(at);
        // A point on empty space, such as past the last cell of a partial line, gives no item,
        // because indexAt does not clamp.
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = grid()->currentIndex();
        // Without keyboard focus on the grid there is no focused child, even when a current row
        // exists.
        return grid()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        s.extSelectable = true;
        return s;
    }

    void forgetItems()
    {
        // Each registered interface is deleted by id, and the map is cleared so the next child()
        // call builds fresh items for the current rows.
        for (const auto& [row, id] : m_items)
            QAccessible::deleteAccessibleInterface(id);
        m_items.clear();
    }

private:
    // This is mutable because the const child() fills it as rows are asked for.
    mutable std::unordered_map<int, QAccessible::Id> m_items;
};

// The stacked views as one pane holding only the view in use: the hidden one
// would give a reader rows with stale places.
class ContentListAccessible : public QAccessibleWidget
{
public:
    explicit ContentListAccessible(ContentList* list) : QAccessibleWidget(list, QAccessible::Pane)
    {}

    ContentList* list() const { return static_cast<ContentList*>(widget()); }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // The child is always whichever view currentView() names at the moment of the call.
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->currentView()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An interface is matched by the widget it wraps, so the hidden view's interface gets -1.
        return child && child->object() == list()->currentView() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* view = child(0);
        // Hit testing stops at the view; the view's own interface then resolves rows.
        return view && view->rect().contains(x, y) ? view : nullptr;
    }
};

} // namespace

QAccessibleInterface* ContentAccessibleFactory(const QString& className, QObject* object)
{
    // Both the class name and qobject_cast must match; anything else gets nullptr, which leaves Qt
    // free to build the object's interface another way.
    if (className == QLatin1String("ContentGrid"))
        if (auto* grid = qobject_cast<ContentGrid*>(object))
            return new GridAccessible(grid);
    if (className == QLatin1String("ContentList"))
        if (auto* list = qobject_cast<ContentList*>(object))
            return new ContentListAccessible(list);
    return nullptr;
}

void InstallContentAccessibles()
{
    // A function-local static is initialised only once, so each later ContentList construction
    // calls this without installing the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&ContentAccessibleFactory);
        return true;
    }();
    (void)installed;
}

void ForgetContentItems(ContentGrid* grid)
{
    // Querying while accessibility is off would create an interface only to clear it.
    if (!QAccessible::isActive())
        return;
    // dynamic_cast skips the grid if its interface did not come from this factory.
    if (auto* iface = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid)))
        iface->forgetItems();
}
