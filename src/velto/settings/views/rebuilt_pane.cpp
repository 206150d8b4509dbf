/*
 * Rebuilds a widget's content from scratch when a watched model property changes. The constructors
 * give the widget an outer column and register with follow(); a notice leads to rebuild(), which
 * swaps in a new content widget, has build() fill its column and then restores the keyboard focus.
 * The filling comes from a callback or from a derived class's override. The pane variant also
 * watches the interface language, so its texts are looked up again.
 */
#include "velto/settings/views/rebuilt_pane.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/keyboard_focus.h"
#include "velto/settings/views/setting_controls.h"

#include <QVBoxLayout>

namespace velto {

namespace {

std::vector<SettingsProperty> withLanguage(std::vector<SettingsProperty> shown) {
    shown.push_back(SettingsProperty::language);
    return shown;
}

} // namespace

RebuiltPart::RebuiltPart(SettingsModel& model, std::vector<SettingsProperty> shownBy, Build build,
                         int spacing, QWidget* parent)
    : RebuiltPart(model, std::move(shownBy), std::move(build), spacing, {}, parent) {
}

RebuiltPart::RebuiltPart(SettingsModel& model, std::vector<SettingsProperty> shownBy, Build build,
                         int spacing, std::function<bool()> changed, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , build_(std::move(build))
    , changed_(std::move(changed))
    , spacing_(spacing) {
    tightColumn(this);
    follow(model_, this, std::move(shownBy), [this] {
        // Without a test, each notice rebuilds; with one, a notice that leaves the key equal keeps
        // the present widgets.
        if (!changed_ || changed_())
            rebuild();
    });
}

RebuiltPart::RebuiltPart(SettingsModel& model, std::vector<SettingsProperty> shownBy, int spacing,
                         QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , spacing_(spacing) {
    tightColumn(this);
    // The first build is the derived view's, once it is whole.
    follow(model_, this, std::move(shownBy), [this] {
        // A virtual call from this constructor would not reach the derived build(), so notices do
        // nothing until the derived constructor has called rebuild().
        if (content_)
            rebuild();
    });
}

void RebuiltPart::build(QVBoxLayout* column) {
    if (build_)
        build_(column);
}

void RebuiltPart::rebuild() {
    // Taken before the old content is hidden, since a hidden widget loses the keyboard focus.
    const FocusPlace focused = FocusPlace::of(content_);
    auto* column = new QVBoxLayout(replaceContent(this, content_));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing_);
    build(column);
    if (hiddenWhileEmpty_)
        setVisible(column->count() > 0);
    focused.restoreIn(content_);
}

void RebuiltPart::setHiddenWhileEmpty(bool hidden) {
    hiddenWhileEmpty_ = hidden;
    // Covers content built before this call; later builds are checked in rebuild().
    if (hidden && content_ && content_->layout()->count() == 0)
        hide();
}

RebuiltPane::RebuiltPane(SettingsModel& model, std::vector<SettingsProperty> shown, QWidget* parent)
    : RebuiltPart(model, withLanguage(std::move(shown)), 20, parent) {
}

QString RebuiltPane::text(const char* key) const {
    return Localization::string(QString::fromLatin1(key), model_.language());
}

QLocale RebuiltPane::language() const {
    return Localization::locale(model_.language());
}

} // namespace velto

#include "moc_rebuilt_pane.cpp"
