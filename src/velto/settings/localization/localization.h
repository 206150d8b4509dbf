#pragma once

#include "velto/settings/localization/app_language.h"

#include <QHash>
#include <QLocale>
#include <QString>

#include <map>

namespace velto {

// Texts of the user interface per language, looked up by dotted key ("menu.quit", "json.depth").
class LocalizationTable final {
public:
    using Texts = QHash<QString, QString>;

    explicit LocalizationTable(std::map<AppLanguage, Texts> texts);

    // The text of `key` in `language`; else its English text; else the key itself.
    QString string(const QString& key, AppLanguage language) const;
    // Every text of one language; empty for a language without texts.
    const Texts& texts(AppLanguage language) const;

private:
    std::map<AppLanguage, Texts> texts_;
};

// The program's own table, read once from the texts compiled into the program, and the user's choice of
// language.
class Localization final {
public:
    Localization() = delete;

    static const LocalizationTable& table();
    static QString string(const QString& key, AppLanguage language) { return table().string(key, language); }
    // The locale of a language, for its dates, times and numbers.
    static QLocale locale(AppLanguage language);
    // The language the settings window stored in the user defaults: "settingsLang", else "appLanguage";
    // Simplified Chinese when neither holds a known language. Read anew on every call.
    static AppLanguage currentLanguage();
};

} // namespace velto
