#pragma once

#include <QString>

#include <optional>

namespace velto {

// The system's own password store, where earlier installations kept the cloud services' keys. Only read to
// move such a key into the program's credentials file, and then cleared.
class SystemKeychain {
public:
    virtual ~SystemKeychain() = default;
    // The secret of the generic password stored for `service` and `account`; nothing when there is none,
    // the query fails, or the secret is empty or not UTF-8 text.
    virtual std::optional<QString> genericPassword(const QString& service, const QString& account) = 0;
    // Deletes every generic password stored for `service` and `account`; the outcome is not reported.
    virtual void deleteGenericPasswords(const QString& service, const QString& account) = 0;
};

} // namespace velto
