#include "velto/config/credentials.h"

#include "base/atomic_file.h"
#include "base/bounded_file.h"
#include "base/file_lock.h"
#include "platform/system_keychain.h"
#include "velto/config/config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcCredentials, "velto.credentials")

using Secrets = std::map<std::string, std::string>;

// Many times more than two keys need.
constexpr qint64 credentialsFileLimit = 1024 * 1024;

// One lock for the whole process, whichever object or thread reads or writes.
std::mutex& credentialsLock() {
    static std::mutex lock;
    return lock;
}

struct LoadedSecrets {
    Secrets secrets;
    // The file exists but is not a map of texts. It counts as empty, and it is kept aside before the next
    // write replaces it, so that no secret it may hold is lost.
    bool unreadable = false;
};

LoadedSecrets loadSecrets(const QString& path) {
    const LoadedSecrets unreadable{{}, true};
    const auto read = readSmallFile(path, credentialsFileLimit);
    if (const auto* error = std::get_if<FileReadError>(&read))
        return error->kind == FileReadError::Kind::missing ? LoadedSecrets{} : unreadable;
    const QByteArray& bytes = std::get<QByteArray>(read);
    if (bytes.trimmed().isEmpty())
        return {};
    const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!document.is_object())
        return unreadable;
    LoadedSecrets loaded;
    for (const auto& [account, secret] : document.items()) {
        if (!secret.is_string())
            return unreadable;
        loaded.secrets.emplace(account, secret.get<std::string>());
    }
    return loaded;
}

// Writes the secrets; the caller holds the file's lock.
bool saveSecrets(const QString& path, const LoadedSecrets& loaded) {
    removeUnfinishedSaves(path);
    if (loaded.unreadable) {
        const QString kept = path + QStringLiteral(".broken");
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0 &&
            QFileInfo::exists(path)) {
            qCWarning(lcCredentials).noquote()
                << QStringLiteral("Cannot keep the unreadable credentials file as %1; leaving it untouched")
                       .arg(kept);
            return false;
        }
        qCWarning(lcCredentials) << "The credentials file could not be read; kept it as" << kept;
    }
    std::string text;
    try {
        // std::map keeps the accounts sorted.
        text = nlohmann::json(loaded.secrets).dump(2) + '\n';
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    if (const auto error = writeFileAtomically(path, QByteArray::fromStdString(text), {.mode = 0600})) {
        qCWarning(lcCredentials) << "Cannot save the credentials:" << *error;
        return false;
    }
    return true;
}

// One save holds the credentials file's lock for milliseconds, and never this long.
constexpr std::chrono::milliseconds holdBound{5000};
// How long the lock is asked for before the file is looked at for the saves of its holders.
constexpr std::chrono::milliseconds lockSlice{100};

// What a save changes: each one renames a new file over the path.
struct FileVersion {
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

FileVersion versionOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {.error = errno};
    return {.device = status.st_dev,
            .inode = status.st_ino,
            .changedNs = std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

// The credentials file's lock, which every read-modify-write holds from the read to the write, so that two
// processes saving at once do not lose each other's changes. Waited for as long as its holders save in
// turn, however many there are: only a holder that keeps it past holdBound without a save ends the wait.
// Nothing when it cannot be taken.
std::optional<FileLock> lockFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    FileVersion seen = versionOf(path);
    auto deadline = std::chrono::steady_clock::now() + holdBound;
    for (;;) {
        auto lock = FileLock::acquire(path, lockSlice);
        if (auto* taken = std::get_if<FileLock>(&lock))
            return std::move(*taken);
        const FileLockError& error = std::get<FileLockError>(lock);
        const FileVersion now = versionOf(path);
        if (now != seen) {
            seen = now;
            deadline = std::chrono::steady_clock::now() + holdBound;
        }
        if (error.error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            qCWarning(lcCredentials).noquote() << "Cannot save the credentials:" << error.message;
            return std::nullopt;
        }
    }
}

} // namespace

Keychain::Keychain(QString path, SystemKeychain& legacy)
    : path_(std::move(path))
    , legacy_(&legacy) {
}

QString Keychain::defaultPath() {
    return QFileInfo(configFilePath()).path() + QStringLiteral("/credentials.json");
}

std::optional<QString> Keychain::get(const QString& account, const QString& legacyService) const {
    const std::lock_guard guard(credentialsLock());
    const LoadedSecrets stored = loadSecrets(path_);
    const auto found = stored.secrets.find(account.toStdString());
    if (found != stored.secrets.end() && !found->second.empty())
        return QString::fromStdString(found->second);

    const std::optional<QString> legacy = legacy_->genericPassword(legacyService, account);
    if (!legacy || legacy->isEmpty())
        return std::nullopt;
    // The move into the file is a read-modify-write of its own; a failed one leaves the old item in place,
    // so the next read tries again.
    if (const std::optional<FileLock> lock = lockFile(path_)) {
        LoadedSecrets loaded = loadSecrets(path_);
        loaded.secrets[account.toStdString()] = legacy->toStdString();
        if (saveSecrets(path_, loaded))
            legacy_->deleteGenericPasswords(legacyService, account);
    }
    return legacy;
}

bool Keychain::set(const QString& secret, const QString& account) const {
    const std::lock_guard guard(credentialsLock());
    const std::optional<FileLock> lock = lockFile(path_);
    if (!lock)
        return false;
    LoadedSecrets loaded = loadSecrets(path_);
    loaded.secrets[account.toStdString()] = secret.toStdString();
    if (!saveSecrets(path_, loaded))
        return false;
    legacy_->deleteGenericPasswords(service, account);
    return true;
}

void Keychain::remove(const QString& account) const {
    const std::lock_guard guard(credentialsLock());
    if (const std::optional<FileLock> lock = lockFile(path_)) {
        LoadedSecrets loaded = loadSecrets(path_);
        loaded.secrets.erase(account.toStdString());
        saveSecrets(path_, loaded);
    }
    legacy_->deleteGenericPasswords(service, account);
}

} // namespace velto
