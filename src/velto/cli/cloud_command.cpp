#include "velto/cli/cloud_command.h"

#include "platform/linux/unavailable_services.h"
#include "velto/config/credentials.h"

namespace velto {
namespace {

std::optional<QCoreApplication> applicationUnlessOneExists(int& argc, char** argv) {
    if (QCoreApplication::instance())
        return std::nullopt;
    return std::optional<QCoreApplication>(std::in_place, argc, argv);
}

} // namespace

std::optional<QString> storedCredential(const QString& account) {
    UnavailableSystemKeychain noLegacyStore;
    return Keychain(Keychain::defaultPath(), noLegacyStore).get(account);
}

CloudCommandContext::CloudCommandContext()
    : application_(applicationUnlessOneExists(argc_, argv_))
    , session_(scheduler_) {
}

} // namespace velto
