#pragma once

#include <QString>

#include <optional>

namespace velto {

class SystemKeychain;

// The user's API keys for the cloud services ("elevenlabs" for speech to text, "openrouter" for chat
// completions), kept in a private JSON file: one object from account to secret, pretty-printed with sorted
// keys, mode 0600. A key that an earlier installation left in the system keychain is moved into the file
// the first time its account is read. Any thread may call; one process-wide lock keeps every read and
// read-modify-write whole. Secrets are never printed or logged.
class Keychain final {
public:
    static constexpr auto service = QLatin1String("com.korvane.velto");
    // The accounts of the services' keys.
    static constexpr auto elevenLabsAccount = QLatin1String("elevenlabs");
    static constexpr auto openRouterAccount = QLatin1String("openrouter");

    // `path` is the credentials file; `legacy` the store that earlier installations used.
    Keychain(QString path, SystemKeychain& legacy);
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // "credentials.json" beside the configuration file.
    static QString defaultPath();

    // The stored secret of `account`; nothing when neither the file nor the system keychain holds a
    // non-empty one.
    std::optional<QString> get(const QString& account, const QString& legacyService = service) const;
    // Stores `secret` (even an empty one) under `account`; true when the file was written.
    bool set(const QString& secret, const QString& account) const;
    // Removes `account`; the file is written even when it held no such account.
    void remove(const QString& account) const;

private:
    QString path_;
    SystemKeychain* legacy_;
};

} // namespace velto
