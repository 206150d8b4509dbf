#pragma once

#include "velto/settings/model/settings_property.h"

#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velto {

class SettingsModel;

// A pane built again whole whenever one of the model's properties it shows changes. The control that had the
// keyboard focus has it again in the new content, so typing and choosing go on where they were.
class RebuiltPane : public QWidget {
    Q_OBJECT

public:
    RebuiltPane(SettingsModel& model, std::vector<SettingsProperty> shown, QWidget* parent = nullptr);

protected:
    // Fills the new content's column, whose sections stand 20 apart. A derived pane calls rebuild() once at
    // the end of its constructor.
    virtual void build(QVBoxLayout* column) = 0;
    void rebuild();
    // The localised text of a key in the model's language.
    QString text(const char* key) const;

    SettingsModel& model_;
    // The content being built, the parent of the column.
    QWidget* content_ = nullptr;

private:
    std::vector<SettingsProperty> shown_;
};

} // namespace velto
