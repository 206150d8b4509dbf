#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>

namespace velto {

// The translations of one gettext domain into one language, read from the compiled catalog (".mo") the
// system installs under /usr/share/locale. The system's gettext answers only in the process's own message
// locale, and only for locales installed on the machine; the settings window chooses its language apart from
// both, so the catalog of that language is read directly.
class MessageCatalog final {
public:
    // The catalog of `domain` for `language` in `localeFolder` (its "<lang>_<COUNTRY>" folder, else its
    // "<lang>" one); nothing when the system has none or it cannot be read.
    static std::optional<MessageCatalog>
    find(const QString& domain, const QLocale& language,
         const QString& localeFolder = QStringLiteral("/usr/share/locale"));
    // The catalog in a ".mo" file's bytes; nothing when they are not one.
    static std::optional<MessageCatalog> parse(const QByteArray& bytes);

    // The translation of `original`; nothing when the catalog has none (or an empty one).
    std::optional<QString> translate(const QString& original) const;

private:
    QHash<QString, QString> translations_;
};

} // namespace velto
