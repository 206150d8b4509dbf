#pragma once

#include "velto/settings/localization/app_language.h"
#include "velto/settings/views/setting.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

class SettingsModel;

// The pop-up picker bound to a keyboard input source (a Setting, as bindPicker's): optionally
// "Default (<name>)" (tag "") and a divider, then the listed sources, then the stored id when no listed
// source answers to it. A stored id that is an alias of a listed source selects that entry. Choosing an entry
// stores its tag; the picker follows the stored id, the default and the listed sources.
class SourcePicker final : public QComboBox {
    Q_OBJECT

public:
    SourcePicker(SettingsModel& model, Setting<QString> setting, bool allowsDefault,
                 QWidget* parent = nullptr);

    // The tag of each entry in menu order; dividers are left out.
    QStringList tags() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    SettingsModel& model_;
    Setting<QString> setting_;
    bool allowsDefault_;
};

// The status of a multiplexer's focus-signal hook: how long ago its last signal arrived, "Installed" before
// any, or "Hook not installed" in orange. The age is taken when the row is built.
class SignalRow final : public QWidget {
    Q_OBJECT

public:
    // The texts in `language`, the age in its locale.
    SignalRow(bool installed, const std::optional<QDateTime>& last, AppLanguage language,
              QWidget* parent = nullptr);
    SignalRow(bool installed, const std::optional<QDateTime>& last, const QDateTime& now,
              AppLanguage language, QWidget* parent = nullptr);

    QString text() const;
};

// The time from `last` to `now` in the short relative style of the locale ("5 min. ago").
QString relativeAge(const QDateTime& last, const QDateTime& now, const QLocale& locale);

} // namespace velto
