/*
 * A combo box that edits an input source id held in a setting, and a small row telling how fresh a
 * signal is. The picker keeps no selection of its own: a choice is written through the setting,
 * and the list is then filled again from the model, as it is when the model reports a relevant
 * change. The row is built once from the values handed to it and takes its age text from
 * relativeAge().
 */
#include "velto/settings/views/source_picker.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/theme/symbol_images.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace velto {

SourcePicker::SourcePicker(SettingsModel& model, Setting<QString> setting, bool allowsDefault,
                           QWidget* parent)
    : QComboBox(parent)
    , model_(model)
    , setting_(std::move(setting))
    , allowsDefault_(allowsDefault) {
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // Qt emits activated only for a choice by the user, even of the item already shown, so the
    // setCurrentIndex() in rebuild() never writes back to the setting.
    connect(this, &QComboBox::activated, this, [this](int index) {
        setting_.set(model_, itemData(index).toString());
        // A choice that changed nothing notifies nothing: show the stored id again.
        rebuild();
    });
    // The default's name comes from the configuration, the entries from the listed sources.
    follow(model_, this,
           {SettingsProperty::config, SettingsProperty::sources, SettingsProperty::language,
            setting_.property()},
           [this] { rebuild(); });
}

// The ids in list order, the default entry as an empty string. Qt marks a separator through its
// accessible description, and it is skipped: with a default and two sources, count() is 4 but
// three ids come back.
QStringList SourcePicker::tags() const {
    QStringList all;
    for (int i = 0; i < count(); ++i) {
        if (itemData(i, Qt::AccessibleDescriptionRole).toString() != QLatin1String("separator"))
            all << itemData(i).toString();
    }
    return all;
}

void SourcePicker::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    // The hidden label lies beside the picker: it is made again wherever the picker goes.
    if (event->type() == QEvent::ParentChange)
        nameByDefault(this, Localization::string(QStringLiteral("sources.input_source"), model_.language()));
}

void SourcePicker::rebuild() {
    // Clearing and refilling move the current index; blocked signals keep listeners from seeing
    // these passing states.
    const QSignalBlocker quiet(this);
    nameByDefault(this, Localization::string(QStringLiteral("sources.input_source"), model_.language()));
    clear();
    if (allowsDefault_) {
        const QString defaultId = model_.config().defaultInputSource;
        const QString named = model_.listedSourceId(defaultId).value_or(defaultId);
        addItem(Localization::string(QStringLiteral("sources.default_named"), model_.language())
                    .arg(model_.name(named)),
                QString());
        insertSeparator(count());
    }
    const QString selection = setting_.read(model_);
    // The stored id is swapped for the listed one where the model knows it, since findData() below
    // needs the very id an item carries.
    const QString shown = model_.listedSourceId(selection).value_or(selection);
    for (const SettingsModel::Source& source : model_.options(shown))
        addItem(source.name, source.id);
    // An empty id finds the default entry, whose data is an empty string. Without that entry
    // nothing is selected, and an id not in the list also gives -1.
    setCurrentIndex(shown.isEmpty() && !allowsDefault_ ? -1 : findData(shown));
}

namespace {

// The largest whole unit of an age, as the relative style counts it.
std::pair<double, URelativeDateTimeUnit> ageInUnits(qint64 seconds) {
    // Expects no negative age. Divisions drop the remainder, with a month of 30 days and a year of
    // 365: 90 seconds are 1 minute, 13 days 1 week, 364 days 12 months.
    constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour, week = 7 * day;
    if (seconds < minute)
        return {double(seconds), UDAT_REL_UNIT_SECOND};
    if (seconds < hour)
        return {double(seconds / minute), UDAT_REL_UNIT_MINUTE};
    if (seconds < day)
        return {double(seconds / hour), UDAT_REL_UNIT_HOUR};
    if (seconds < week)
        return {double(seconds / day), UDAT_REL_UNIT_DAY};
    if (seconds < 30 * day)
        return {double(seconds / week), UDAT_REL_UNIT_WEEK};
    if (seconds < 365 * day)
        return {double(seconds / (30 * day)), UDAT_REL_UNIT_MONTH};
    return {double(seconds / (365 * day)), UDAT_REL_UNIT_YEAR};
}

} // namespace

QString relativeAge(const QDateTime& last, const QDateTime& now, const QLocale& locale) {
    const qint64 seconds = last.secsTo(now);
    const auto [amount, unit] = ageInUnits(std::abs(seconds));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    icu::UnicodeString text;
    // ICU reads the sign as the direction, negative being the past: 150 seconds ago is passed as
    // -2 minutes. An age of zero becomes -0.0, which still counts as past.
    formatter.formatNumeric(seconds >= 0 ? -amount : amount, unit, text, status);
    // ICU calls do nothing once the status holds a failure, so one check covers both the
    // constructor and the formatting.
    if (U_FAILURE(status))
        return {};
    // The length is passed because the buffer need not end in a null.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

SignalRow::SignalRow(bool installed, const std::optional<QDateTime>& last, AppLanguage language,
                     QWidget* parent)
    : SignalRow(installed, last, QDateTime::currentDateTime(), language, parent) {
}

SignalRow::SignalRow(bool installed, const std::optional<QDateTime>& last, const QDateTime& now,
                     AppLanguage language, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QColor colour = Theme::orange;
    // It is the hook that is missing, not the multiplexer the row is named after.
    QString text = Localization::string(QStringLiteral("sources.hook_not_installed"), language);
    // A missing hook wins over a recorded signal: `last` is shown only when installed.
    if (installed && last) {
        colour = Theme::accentGreen;
        text = relativeAge(*last, now, Localization::locale(language));
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("signalIcon"));
        const QImage image = symbolImage(u"checkmark.circle.fill",
                                         SymbolStyle{.pointSize = 10, .color = colour, .devicePixelRatio = devicePixelRatioF()});
        icon->setPixmap(QPixmap::fromImage(image));
        row->addWidget(icon);
    } else if (installed) {
        colour = Theme::textSecondary;
        text = Localization::string(QStringLiteral("common.installed"), language);
    }
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("signalText"));
    styleText(label, 10, QFont::Normal, colour);
    row->addWidget(label);
}

QString SignalRow::text() const {
    // The constructor makes this label in each state, so the lookup needs no null check as long as
    // both names match.
    return findChild<QLabel*>(QStringLiteral("signalText"))->text();
}

} // namespace velto

#include "moc_source_picker.cpp"
