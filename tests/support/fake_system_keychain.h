#pragma once

#include "platform/system_keychain.h"

#include <QHash>
#include <QPair>

namespace velto::test {

// A system keychain holding the generic passwords a test puts in it.
class FakeSystemKeychain final : public SystemKeychain {
public:
    std::optional<QString> genericPassword(const QString& service, const QString& account) override {
        const auto found = items.constFind({service, account});
        if (found == items.cend() || found->isEmpty())
            return std::nullopt;
        return *found;
    }
    void deleteGenericPasswords(const QString& service, const QString& account) override {
        items.remove({service, account});
    }

    QHash<QPair<QString, QString>, QString> items; // (service, account) -> secret
};

} // namespace velto::test
