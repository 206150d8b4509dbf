#pragma once

#include "platform/system_keychain.h"
#include "platform/system_settings.h"

namespace velto {

// Linux has no privacy pages in a settings application: nothing is opened.
class UnavailableSystemSettings final : public SystemSettings {
public:
    bool open(const QUrl&) override { return false; }
};

// Earlier installations never kept keys in a Linux password store: there is nothing to move.
class UnavailableSystemKeychain final : public SystemKeychain {
public:
    std::optional<QString> genericPassword(const QString&, const QString&) override { return std::nullopt; }
    void deleteGenericPasswords(const QString&, const QString&) override {}
};

} // namespace velto
