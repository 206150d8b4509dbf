#pragma once

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

#include <QWidget>

namespace velto {

class SettingsModel;

// Whether the key engine runs, and why not when it does not.
class KeyStatusView final : public QWidget {
    Q_OBJECT

public:
    explicit KeyStatusView(const SettingsModel& model, QWidget* parent = nullptr);

    // The texts shown, in order.
    QStringList texts() const;
};

// The keyboard tab: how the right-hand ⌘ and ⌥ are remapped, the key engine's status, slash switching, the
// tap timing and which trigger starts which feature. Built again when the language changes; its controls
// follow the configuration in place. It writes only on the user's actions, and never rewrites a stored value
// that none of its choices holds.
class KeyboardPane final : public RebuiltPane {
    Q_OBJECT

public:
    explicit KeyboardPane(SettingsModel& model, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;
    QWidget* remapping();
    QWidget* slashSwitch();
    QWidget* timing();
    QWidget* triggers();
    // A gesture in the page's language ("Double tap Right Alt"); `orHold` for the tap that may also be held.
    QString gestureText(const KeyGesture& gesture, bool orHold = false) const;
    // The name of the feature a trigger starts, in the page's language.
    QString featureName(const SettingsModel::GestureUse& use) const;
};

SettingsPage keyboardSettingsPage();

} // namespace velto
