/*
 * Serves the interface texts from JSON files compiled into the program and picks the language from
 * the user defaults. The first call of table() loads the languages into one constant table, which
 * later calls share. A lookup tries the wanted language and then English, while currentLanguage()
 * reads the stored choice without touching the table.
 */
#include "velto/settings/localization/localization.h"

#include "base/user_defaults.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSettings>

#include <nlohmann/json.hpp>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcLocalization, "velto.localization")

// One language's texts from its compiled-in file, a flat JSON object of key and text.
LocalizationTable::Texts loadTexts(AppLanguage language) {
    const QString path = QStringLiteral(":/velto/localization/%1.json").arg(rawName(language));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLocalization) << "missing texts" << path;
        return {};
    }
    const QByteArray bytes = file.readAll();
    LocalizationTable::Texts texts;
    // A value that is not a JSON string throws here as well as broken JSON, so one such value
    // leaves the whole language without texts.
    try {
        const nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end());
        for (const auto& [key, text] : object.items())
            texts.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
    } catch (const nlohmann::json::exception& error) {
        qCWarning(lcLocalization) << "unreadable texts" << path << error.what();
        return {};
    }
    return texts;
}

} // namespace

LocalizationTable::LocalizationTable(std::map<AppLanguage, Texts> texts)
    : texts_(std::move(texts)) {
}

QString LocalizationTable::string(const QString& key, AppLanguage language) const {
    // A key that is present with an empty text counts as found and does not fall back.
    for (AppLanguage candidate : {language, AppLanguage::en}) {
        const Texts& candidates = texts(candidate);
        if (const auto found = candidates.constFind(key); found != candidates.cend())
            return *found;
    }
    return key;
}

const LocalizationTable::Texts& LocalizationTable::texts(AppLanguage language) const {
    // The method returns a reference, so a language without an entry needs an empty table that
    // outlives the call.
    static const Texts none;
    const auto found = texts_.find(language);
    return found == texts_.end() ? none : found->second;
}

const LocalizationTable& Localization::table() {
    static const LocalizationTable table = [] {
        std::map<AppLanguage, LocalizationTable::Texts> texts;
        for (AppLanguage language : allCases<AppLanguage>())
            texts.emplace(language, loadTexts(language));
        return LocalizationTable(std::move(texts));
    }();
    return table;
}

QLocale Localization::locale(AppLanguage language) {
    return QLocale(rawName(language));
}

AppLanguage Localization::currentLanguage() {
    const QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
    // With "settingsLang" set to "xx" and "appLanguage" to "ja" the result is zh: "xx" is no raw
    // name, and the second key is not read.
    for (const QString& key : {QStringLiteral("settingsLang"), QStringLiteral("appLanguage")}) {
        // The first key that holds a text decides, even when that text names no language.
        if (defaults.contains(key))
            return enumFromRawName<AppLanguage>(defaults.value(key).toString()).value_or(AppLanguage::zh);
    }
    return AppLanguage::zh;
}

} // namespace velto
