#include "velto/settings/views/rebuilt_pane.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"

#include <QApplication>

#include <algorithm>

namespace velto {

namespace {

// Where a widget stands below `top`: the names of it and its ancestors, with the application each is about.
QStringList placeOf(const QWidget* widget, const QWidget* top) {
    QStringList place;
    for (; widget && widget != top; widget = widget->parentWidget())
        place << widget->objectName() + QLatin1Char('@') + widget->property("applicationId").toString();
    return place;
}

} // namespace

RebuiltPane::RebuiltPane(SettingsModel& model, std::vector<SettingsProperty> shown, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , shown_(std::move(shown)) {
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (std::find(shown_.begin(), shown_.end(), property) != shown_.end())
            rebuild();
    });
}

void RebuiltPane::rebuild() {
    const QWidget* focused = QApplication::focusWidget();
    const QStringList focusedPlace =
        content_ && focused && content_->isAncestorOf(focused) ? placeOf(focused, content_) : QStringList();
    const QString focusedName = focusedPlace.isEmpty() ? QString() : focused->objectName();
    build(replacePaneContent(this, content_));
    if (focusedPlace.isEmpty())
        return;
    for (QWidget* candidate : content_->findChildren<QWidget*>(focusedName)) {
        if (placeOf(candidate, content_) == focusedPlace) {
            candidate->setFocus();
            return;
        }
    }
}

QString RebuiltPane::text(const char* key) const {
    return Localization::string(QString::fromLatin1(key), model_.language());
}

} // namespace velto
