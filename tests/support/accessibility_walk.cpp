/*
 * Turns the accessibility tree that Qt gives for a widget into flat records a test can compare,
 * and notes the accessibility events sent while a recorder lives. The tree functions rest on one
 * recursive walk: accessibleNodes() runs it, accessibleControls() keeps the roles in controlRoles,
 * and sliderReadings() and unnamedControls() filter that list further. Roles are compared by their
 * bus names, so the strings in busRoles and controlRoles must agree. The recorder is reached
 * through a file-wide pointer, because Qt's update handler is a plain function without a context
 * argument.
 */
#include "support/accessibility_walk.h"

#include <QAccessible>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <utility>

namespace velto::test {
namespace {

// The roles the walk tells apart, by the names the accessibility bus gives them.
constexpr std::pair<QAccessible::Role, const char*> busRoles[] = {
    {QAccessible::Button, "push button"},     {QAccessible::CheckBox, "check box"},
    {QAccessible::RadioButton, "radio button"}, {QAccessible::ComboBox, "combo box"},
    {QAccessible::Slider, "slider"},          {QAccessible::SpinBox, "spin button"},
    {QAccessible::EditableText, "text"},      {QAccessible::PageTab, "page tab"},
    {QAccessible::ListItem, "list item"},     {QAccessible::MenuItem, "menu item"},
    {QAccessible::Link, "link"},              {QAccessible::ButtonMenu, "push button menu"},
    {QAccessible::ButtonDropDown, "push button drop-down"}, {QAccessible::List, "list"},
    {QAccessible::Window, "frame"},           {QAccessible::Client, "filler"},
    {QAccessible::Dialog, "dialog"},          {QAccessible::AlertMessage, "alert"},
    {QAccessible::StatusBar, "status bar"},   {QAccessible::StaticText, "label"},
    {QAccessible::Grouping, "panel"},         {QAccessible::Tree, "tree"},
    {QAccessible::TreeItem, "tree item"},     {QAccessible::WebDocument, "document web"},
    {QAccessible::Document, "document frame"}, {QAccessible::Section, "section"},
    {QAccessible::PageTabList, "page tab list"}, {QAccessible::ToolTip, "tool tip"},
    {QAccessible::Heading, "heading"},        {QAccessible::Paragraph, "paragraph"},
};

// The roles of what a person works: these must be named.
const QStringList controlRoles = {
    QStringLiteral("push button"), QStringLiteral("check box"), QStringLiteral("radio button"),
    QStringLiteral("combo box"), QStringLiteral("slider"), QStringLiteral("spin button"), QStringLiteral("text"),
    QStringLiteral("page tab"), QStringLiteral("list item"), QStringLiteral("menu item"), QStringLiteral("link"),
    QStringLiteral("push button menu"), QStringLiteral("push button drop-down"), QStringLiteral("list"),
};

// The states a screen reader tells of a node, by the bus's names.
QStringList busStates(const QAccessible::State& state) {
    QStringList names;
    // The names come out in the order of this table, so lists can be compared whole: an open,
    // focused node gives "expandable", "expanded", "focused".
    const std::pair<bool, const char*> table[] = {
        {state.expandable, "expandable"}, {state.expanded, "expanded"}, {state.collapsed, "collapsed"},
        {state.selectable, "selectable"}, {state.selected, "selected"},   {state.checked, "checked"},
        {state.focused, "focused"},
    };
    for (const auto& [on, name] : table) {
        if (on)
            names << QLatin1String(name);
    }
    return names;
}

// What a screen reader says for the control: the label it is labelled by wins over its own name, as on the
// accessibility bus, where a picker's own name is the entry it shows.
QString spokenName(QAccessibleInterface& control) {
    // The first label with a text wins. A null or empty label is passed over, so the control's own
    // name is used rather than a blank.
    for (const auto& [label, relation] : control.relations(QAccessible::Label)) {
        if (label && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
    }
    return control.text(QAccessible::Name);
}

// The number of a node with a value interface, as AT-SPI's Value interface hands it to a screen reader.
QString numberOf(QAccessibleInterface& node) {
    QAccessibleValueInterface* value = node.valueInterface();
    if (!value)
        return {};
    // A value that does not convert to a number reads as 0. A step of 50 between 50 and 1000 at
    // 200 gives "200 (50 to 1000 by 50)".
    return QStringLiteral("%1 (%2 to %3 by %4)")
        .arg(value->currentValue().toDouble())
        .arg(value->minimumValue().toDouble())
        .arg(value->maximumValue().toDouble())
        .arg(value->minimumStepSize().toDouble());
}

// Records a node before its children, so a parent stands ahead of its whole subtree. An invisible
// node ends its branch: nothing below it is visited.
void walk(QAccessibleInterface& node, const QString& path, std::vector<AccessibleControl>& found, int depth) {
    // The root has depth 0, so nodes down to depth 64 are recorded. The limit also ends the
    // descent when interfaces lead back to one above them.
    if (depth > 64 || node.state().invisible)
        return;
    const QAccessible::Role role = node.role();
    // The path names the objects that have names of their own, and the node by its class too.
    const QObject* object = node.object();
    const QString objectName = object ? object->objectName() : QString();
    // Children get this path without the description, so an unnamed object leaves no mark in the
    // paths below it. From "window", a slider named "delay" hands down "window / delay", and its
    // own record reads "window / delay / slider (QSlider )" when it has no description.
    QString here = objectName.isEmpty() ? path : path + QStringLiteral(" / ") + objectName;
    // The three texts go in by one arg() call, so a "%1" inside a description stays as it is. An
    // interface without an object leaves the class name empty.
    const QString described = QStringLiteral("%1 (%2 %3)").arg(
        busRoleName(role), object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
        node.text(QAccessible::Description).left(40));
    found.push_back({busRoleName(role), here + QStringLiteral(" / ") + described, spokenName(node),
                     node.text(QAccessible::Value), numberOf(node), node.text(QAccessible::Description),
                     busStates(node.state())});
    for (int i = 0; i < node.childCount(); ++i) {
        if (QAccessibleInterface* child = node.child(i))
            walk(*child, here, found, depth + 1);
    }
}

// The one live recorder, or null. The event handler is static and finds the list to append to
// through it.
AccessibilityEvents* recording = nullptr;

QString eventKind(QAccessible::Event type) {
    switch (type) {
    case QAccessible::ObjectShow:
        return QStringLiteral("show");
    case QAccessible::Focus:
        return QStringLiteral("focus");
    case QAccessible::NameChanged:
        return QStringLiteral("name changed");
    case QAccessible::StateChanged:
        return QStringLiteral("state changed");
    case QAccessible::Alert:
        return QStringLiteral("alert");
    default:
        // Other types are kept under their number, so an unexpected event shows in the list
        // instead of vanishing.
        return QStringLiteral("event %1").arg(static_cast<int>(type));
    }
}

} // namespace

std::vector<AccessibleControl> accessibleNodes(QWidget& root) {
    std::vector<AccessibleControl> found;
    if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&root))
        walk(*interface, root.objectName(), found, 0);
    return found;
}

std::vector<AccessibleControl> accessibleControls(QWidget& root) {
    std::vector<AccessibleControl> controls;
    // The returned list lives until the loop ends, so its nodes can be moved out instead of
    // copied.
    for (AccessibleControl& node : accessibleNodes(root)) {
        if (controlRoles.contains(node.role))
            controls.push_back(std::move(node));
    }
    return controls;
}

QStringList sliderReadings(QWidget& root) {
    QStringList read;
    for (const AccessibleControl& control : accessibleControls(root)) {
        // A slider without a value interface still gives its entry, with nothing after the equals
        // sign.
        if (control.role == QLatin1String("slider"))
            read << control.name + QStringLiteral(": ") + control.value + QStringLiteral(" = ") +
                        control.number;
    }
    return read;
}

QStringList unnamedControls(QWidget& root) {
    QStringList unnamed;
    for (const AccessibleControl& control : accessibleControls(root)) {
        // A name of blanks alone counts as missing. An unlabelled combo box that shows "200 ms"
        // and has that as its name too is reported; labelled "Delay", name and value differ and it
        // passes.
        if (control.name.trimmed().isEmpty())
            unnamed << control.path + QStringLiteral(": no name");
        else if (control.role == QLatin1String("combo box") && control.name == control.value)
            unnamed << control.path + QStringLiteral(": named by its entry only");
    }
    return unnamed;
}

QString busRoleName(QAccessible::Role role) {
    for (const auto& [known, name] : busRoles) {
        if (known == role)
            return QLatin1String(name);
    }
    // A role outside the table still gets a distinct text, its number, so the walk can record it;
    // such a role is not in controlRoles and does not count as a control.
    return QStringLiteral("role %1").arg(static_cast<int>(role));
}

// The platform's side of the accessibility bus, which Qt asks whether a screen reader listens: only then are
// events sent at all. A platform without a bridge (offscreen) has Qt's plain one.
static QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

AccessibilityEvents::AccessibilityEvents() {
    Q_ASSERT(!recording);
    // Set before the handler is installed and the platform is switched on, so that events set off
    // by the switch itself are already recorded.
    recording = this;
    QAccessible::installUpdateHandler(&AccessibilityEvents::record);
    if (QPlatformAccessibility* platform = platformAccessibility())
        platform->setActive(true);
}

AccessibilityEvents::~AccessibilityEvents() {
    // Undone in reverse: the platform goes off while the handler can still record, and the pointer
    // is cleared only after the handler is gone.
    if (QPlatformAccessibility* platform = platformAccessibility())
        platform->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    recording = nullptr;
}

void AccessibilityEvents::record(QAccessibleEvent* event) {
    if (!recording)
        return;
    QAccessibleInterface* node = event->accessibleInterface();
    // Role and name are read now, as text, because the node may change or go after the event.
    // Without an interface the kind is kept and both stay empty.
    recording->seen_ << QStringLiteral("%1: %2 %3").arg(eventKind(event->type()),
                                                       node ? busRoleName(node->role()) : QString(),
                                                       node ? node->text(QAccessible::Name) : QString());
}

} // namespace velto::test
