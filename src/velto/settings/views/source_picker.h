#pragma once

#include "velto/settings/localization/app_language.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

class SettingsModel;

// The pop-up menu that chooses a keyboard input source: optionally "Default (<name>)" (tag "") and a
// divider, then the listed sources, then the caller's stored id when no listed source answers to it. A
// stored id that is an alias of a listed source selects that entry. The picker only reports the user's
// choice; what it shows is the selection its caller sets.
class SourcePicker final : public QComboBox {
    Q_OBJECT

public:
    SourcePicker(SettingsModel& model, QString selection, bool allowsDefault,
                 std::function<void(const QString& sourceId)> onChange, QWidget* parent = nullptr);
    ~SourcePicker() override;

    void setSelection(const QString& selection);
    // The tag of each entry in menu order; dividers are left out.
    QStringList tags() const;

private:
    void rebuild();

    SettingsModel& model_;
    QString selection_;
    bool allowsDefault_;
    std::function<void(const QString& sourceId)> onChange_;
    QMetaObject::Connection modelChanges_;
};

// The status of a multiplexer's focus-signal hook: how long ago its last signal arrived, "Installed" before
// any, or "Not installed" in orange. The age is taken when the row is built.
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
