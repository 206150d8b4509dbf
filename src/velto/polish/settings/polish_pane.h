#pragma once

#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

#include <QString>
#include <QStringList>

#include <vector>

class QMenu;

namespace velto {

// The models of one provider, in the order the service listed them.
struct ModelGroup {
    QString provider;
    QStringList models;
    friend bool operator==(const ModelGroup&, const ModelGroup&) = default;
};

// The model identifiers grouped by provider, the first non-empty piece between slashes ("" when there is
// none), the groups in character-code order of their provider.
std::vector<ModelGroup> modelGroups(const QStringList& models);

// The text polish tab: how polish starts and behaves, with a warning when it shares right ⌥ with dictation;
// the chat service's key, model and system prompt; a sample of the word diff. Built again when the language
// changes; otherwise its controls are bound to the configuration, so a field being typed in keeps its cursor.
class PolishPane final : public RebuiltPane {
    Q_OBJECT

public:
    explicit PolishPane(SettingsModel& model, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;
    QWidget* triggers();
    QWidget* service();
    QWidget* promptBlock();
    QWidget* diffPreview();
    // The models the service offers, by provider.
    void fillModelMenu(QMenu* menu);
};

// The text polish tab's page: its header with the master switch on `polish.enabled`, and its pane.
SettingsPage polishSettingsPage();

} // namespace velto
