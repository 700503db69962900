/*
 * Makes a LinkLabel act as a pressable link for the mouse, the keyboard and screen readers. The
 * first LinkLabel built installs an accessibility factory, process-wide, which gives each
 * LinkLabel a LinkAccessible. The event overrides turn a left-button release inside the label, or
 * Space, Return or Enter, into clicked(). The accessible press action, the mouse and the keyboard
 * all emit clicked() only while the label is enabled, and the cursor follows the enabled state.
 */
#include "gui/widgets/linklabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// A screen reader meets a link it can press, not a text: role, name (its
// accessible name, else its text), and the press action clicks it.
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    LinkLabel* link() const { return static_cast<LinkLabel*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // Only the Name falls back to spokenText(), and only when no accessible name was set;
        // every other text kind goes to the base class.
        if (t == QAccessible::Name && link()->accessibleName().isEmpty())
            return link()->spokenText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList(pressAction()) << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            // On a disabled link the press action does nothing; it is not handed on to the base
            // class either.
            if (link()->isEnabled())
                emit link()->clicked();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* linkFactory(const QString& className, QObject* object)
{
    // Returning null for any other class lets Qt use its other factories and its default
    // interfaces.
    if (className == QLatin1String("LinkLabel"))
        if (auto* link = qobject_cast<LinkLabel*>(object))
            return new LinkAccessible(link);
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // A function-local static runs the lambda once, so the factory is installed by the first
    // LinkLabel and never again by later ones.
    static const bool factory = [] {
        QAccessible::installFactory(&linkFactory);
        return true;
    }();
    (void)factory;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setStyleSheet(QStringLiteral("QLabel { color: #1a4fa0; border: 1px solid transparent; }"
                                 " QLabel:focus { border: 1px dotted #1a4fa0; }"
                                 " QLabel:disabled { color: gray; }"));
}

QString LinkLabel::spokenText() const
{
    QString name = text().trimmed();
    // Brackets are stripped before the "»", so "[ » Next ]" trims to itself, loses the brackets to
    // " » Next ", trims to "» Next", then becomes "Next".
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2).trimmed();
    if (name.startsWith(QChar(0x00BB)))
        name = name.mid(1).trimmed();
    return name;
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isEnabled())
            emit clicked();
        // The key is accepted even on a disabled link, so Space or Enter never passes on to the
        // parent dialog.
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The position check lets a press dragged off the label before release end without a click.
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void LinkLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The arrow cursor keeps a disabled link from looking clickable.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
