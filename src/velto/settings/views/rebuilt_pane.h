#pragma once

#include "velto/settings/model/settings_property.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velto {

class SettingsModel;

// A part of a view whose make-up the model decides (a list of its entries, the rows of a status), built again
// whole after each change of one of the model's properties it shows (through follow()). The control that had
// the keyboard focus has it again in the new content, so typing and choosing go on where they were. Controls
// that only show a value do not need this: their bindings follow the model in place.
class RebuiltPart : public QWidget {
    Q_OBJECT

public:
    using Build = std::function<void(QVBoxLayout* column)>;

    // Built now and again after each change of one of `shownBy`; the column's items stand `spacing` apart.
    RebuiltPart(SettingsModel& model, std::vector<SettingsProperty> shownBy, Build build, int spacing = 0,
                QWidget* parent = nullptr);

    // A part built again only when `key` (what it shows) differs from the key of its last build.
    template <typename Key>
    static RebuiltPart* keyed(SettingsModel& model, std::vector<SettingsProperty> shownBy,
                              std::function<Key()> key, Build build, int spacing = 0) {
        auto built = std::make_shared<std::optional<Key>>();
        const auto changed = [built, key = std::move(key)] {
            Key now = key();
            if (*built == now)
                return false;
            *built = std::move(now);
            return true;
        };
        return new RebuiltPart(model, std::move(shownBy), std::move(build), spacing, changed, nullptr);
    }

    // Hides the part while its build adds nothing, so that it takes no room or spacing then.
    void setHiddenWhileEmpty(bool hidden);

protected:
    // For a view that builds itself (build() below): it calls rebuild() once at the end of its constructor.
    RebuiltPart(SettingsModel& model, std::vector<SettingsProperty> shownBy, int spacing, QWidget* parent);

    // Fills the new content's column.
    virtual void build(QVBoxLayout* column);
    void rebuild();

    SettingsModel& model_;
    // The content being built, the parent of the column.
    QWidget* content_ = nullptr;

private:
    RebuiltPart(SettingsModel& model, std::vector<SettingsProperty> shownBy, Build build, int spacing,
                std::function<bool()> changed, QWidget* parent);

    Build build_;
    std::function<bool()> changed_;
    int spacing_;
    bool hiddenWhileEmpty_ = false;
};

// A pane built again whole when the interface language changes, or one of the other properties it names;
// every value it shows of the configuration follows it in place through its bindings.
class RebuiltPane : public RebuiltPart {
    Q_OBJECT

public:
    // `shown` names the model's properties besides the language.
    RebuiltPane(SettingsModel& model, std::vector<SettingsProperty> shown = {}, QWidget* parent = nullptr);

protected:
    // Fills the new content's column, whose sections stand 20 apart. A derived pane calls rebuild() once at
    // the end of its constructor.
    void build(QVBoxLayout* column) override = 0;
    // The localised text of a key in the model's language.
    QString text(const char* key) const;
    // The locale of the model's language, for its numbers and sizes.
    QLocale language() const;
};

} // namespace velto
