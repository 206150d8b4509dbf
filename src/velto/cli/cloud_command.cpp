/*
 * Looks up stored credentials and builds the context in which terminal commands make their cloud
 * calls.
 */
#include "velto/cli/cloud_command.h"

#include "platform/linux/unavailable_services.h"
#include "velto/config/credentials.h"

namespace velto {

std::optional<QString> storedCredential(const QString& account) {
    UnavailableSystemKeychain noLegacyStore;
    return Keychain(Keychain::defaultPath(), noLegacyStore).get(account);
}

// Members are built in declaration order, so the scheduler exists before the session takes it and
// is destroyed after it.
CloudCommandContext::CloudCommandContext()
    : session_(scheduler_) {
}

} // namespace velto
