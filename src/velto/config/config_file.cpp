#include "velto/config/config_file.h"

#include "base/atomic_file.h"
#include "base/bounded_file.h"
#include "base/config_section.h"
#include "base/console.h"
#include "base/file_lock.h"
#include "base/user_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velto {
namespace {

QString brokenCopyPath(const QString& path) {
    return path + QStringLiteral(".broken");
}

// Why the current file, which does not load, could not be kept as `backup`.
ConfigSaveError notKept(const QString& backup, int error, const QString& reason) {
    return {ConfigSaveError::Kind::brokenNotKept, backup, error, reason,
            QStringLiteral("the current file does not load and cannot keep it as %1: %2").arg(backup, reason)};
}

ConfigSaveError notKept(const QString& backup, int error) {
    return notKept(backup, error, QString::fromLocal8Bit(std::strerror(error)));
}

// Keeps the current file at `path` (through a link, its target) as `backup`, byte for byte: a second name for
// the same file when the file system allows it, so that even a file we may not read is kept; otherwise a
// copy of its bytes.
std::optional<ConfigSaveError> keepFile(const QString& path, const QString& backup) {
    QString source = path;
    if (QFileInfo(path).isSymLink()) {
        // The file the links lead to; links that lead nowhere, in a loop for instance, keep nothing, and the
        // file is then not replaced either.
        char resolved[PATH_MAX];
        if (!::realpath(QFile::encodeName(path).constData(), resolved))
            return notKept(backup, errno);
        source = QFile::decodeName(resolved);
    }
    const QByteArray temporary = QFile::encodeName(savingPathBeside(backup, QString::number(::getpid())));
    ::unlink(temporary.constData());
    if (::link(QFile::encodeName(source).constData(), temporary.constData()) == 0) {
        const bool kept = ::rename(temporary.constData(), QFile::encodeName(backup).constData()) == 0;
        const int error = errno;
        // Also after a rename that succeeded: when the backup already is this very file (a save stopped
        // between keeping it and replacing it), the rename leaves both names in place.
        ::unlink(temporary.constData());
        if (kept)
            return std::nullopt;
        return notKept(backup, error);
    }
    const auto read = readSmallFile(source, configFileLimit);
    if (const auto* error = std::get_if<FileReadError>(&read)) {
        ConfigSaveError failure = notKept(backup, 0, error->reason);
        failure.notRegularFile = error->kind == FileReadError::Kind::notRegular;
        return failure;
    }
    if (std::optional<AtomicWriteError> error =
            writeFileAtomicallyWithReason(backup, std::get<QByteArray>(read), {.mode = 0600}))
        return notKept(backup, error->error, error->reason);
    return std::nullopt;
}

// The key `name` inside `key` ("keys.tapMaxMs").
QString innerKey(const QString& key, const std::string& name) {
    return (key.isEmpty() ? QString() : key + u'.') + QString::fromStdString(name);
}

// Makes in `onto` each change from `before` to `after`, key by key through nested objects (a list or another
// value is changed whole), and adds to `replaced` the key of each one where `onto` held neither value: an
// edit of someone else's that the change replaces.
void applyChanges(const Json& before, const Json& after, Json& onto, const QString& key,
                  QStringList& replaced) {
    if (before == after)
        return;
    if (before.is_object() && after.is_object() && onto.is_object()) {
        const Json absent;
        for (const auto& [name, value] : after.items()) {
            const auto was = before.find(name);
            const Json& old = was == before.end() ? absent : *was;
            // Only what changed is touched: a key of `onto` that the change leaves alone stays as it is, or
            // stays away.
            if (old == value)
                continue;
            applyChanges(old, value, onto[name], innerKey(key, name), replaced);
        }
        for (const auto& [name, value] : before.items()) {
            if (after.contains(name))
                continue;
            const auto there = onto.find(name);
            if (there == onto.end())
                continue;
            if (*there != value)
                replaced << innerKey(key, name);
            onto.erase(there);
        }
        return;
    }
    if (onto != before && onto != after)
        replaced << key;
    onto = after;
}

// `config`'s changes from `base` made over `onDisk`, with the keys of the edits on disk they replace.
ConfigSaved merged(const Config& base, const Config& config, const Config& onDisk) {
    ConfigSaved saved;
    Json document = encodeJson(onDisk);
    applyChanges(encodeJson(base), encodeJson(config), document, QString(), saved.replaced);
    // Values of a configuration's own encoding, key by key, decode again; should one not, the writer's own
    // configuration is written whole.
    ConfigFileRead decoded = decodeConfig(formatJson(document));
    saved.config = decoded.outcome == ConfigFileRead::Outcome::loaded ? std::move(decoded.config) : config;
    return saved;
}

// The file whose mode tells whether the user made it read-only: through links, their target.
std::optional<QString> readOnlyFile(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & 0222) != 0)
        return std::nullopt;
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

} // namespace

QString configFilePath() {
    return configFileUnder(QDir::homePath());
}

ConfigFileRead decodeConfig(const QByteArray& bytes) {
    ConfigFileRead result;
    result.outcome = ConfigFileRead::Outcome::broken;
    const JsonParseResult document = parseJson(bytes);
    if (!document.ok()) {
        result.error = document.error;
        return result;
    }
    Config decoded;
    if (JsonError error = decodeJson(document.value, decoded, QString())) {
        result.error = *error;
        return result;
    }
    result.outcome = ConfigFileRead::Outcome::loaded;
    result.config = std::move(decoded);
    return result;
}

QByteArray encodeConfig(const Config& config) {
    return formatJson(encodeJson(config));
}

ConfigFileRead readConfigFile(const QString& path) {
    auto read = readSmallFile(path, configFileLimit);
    if (const auto* error = std::get_if<FileReadError>(&read)) {
        ConfigFileRead result;
        if (error->kind != FileReadError::Kind::missing) {
            result.outcome = ConfigFileRead::Outcome::broken;
            result.error = error->reason;
        }
        return result;
    }
    return decodeConfig(std::get<QByteArray>(read));
}

std::optional<QString> saveConfigFile(const Config& config, const QString& path) {
    auto saved = ConfigFileSaver(path).save(config);
    if (const auto* error = std::get_if<ConfigSaveError>(&saved))
        return error->message;
    return std::nullopt;
}

ConfigFileSaver::ConfigFileSaver(QString path, std::optional<Config> base)
    : path_(std::move(path))
    , base_(std::move(base)) {
}

void ConfigFileSaver::rebase(const Config& config) {
    if (base_)
        base_ = config;
}

std::variant<ConfigSaved, ConfigSaveError> ConfigFileSaver::save(const Config& config) {
    ConfigSaved saved;
    if (std::optional<ConfigSaveError> error = lockedSave(config, saved))
        return *std::move(error);
    if (base_)
        base_ = saved.config;
    return saved;
}

std::optional<ConfigSaveError> ConfigFileSaver::lockedSave(const Config& config, ConfigSaved& saved) {
    // The folder first: a home that cannot take it (read-only, full) is the cause to say, not the lock or the
    // file that the missing folder then cannot hold.
    const QString folder = QFileInfo(path_).absolutePath();
    std::error_code created;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), created);
    if (created) {
        const QString reason = QString::fromLocal8Bit(created.message());
        return ConfigSaveError{ConfigSaveError::Kind::folderNotCreated, folder, created.value(), reason,
                               QStringLiteral("cannot create the folder %1: %2").arg(folder, reason)};
    }
    // One save at a time, across processes: the check and keeping of a broken file, and the reading of what
    // others changed, belong with the write.
    auto lock = FileLock::acquire(path_);
    if (const auto* error = std::get_if<FileLockError>(&lock)) {
        // A lock another save holds keeps the file busy; any other failure is the lock file's own.
        if (error->error == EWOULDBLOCK)
            return ConfigSaveError{ConfigSaveError::Kind::notWritten, path_, error->error, error->reason,
                                   error->message};
        return ConfigSaveError{.kind = ConfigSaveError::Kind::lockNotTaken,
                               .path = lockFilePath(path_),
                               .error = error->error,
                               .reason = error->reason,
                               .message = error->message,
                               .notRegularFile = error->error == 0};
    }
    const AtomicWriteOptions options{.keepSymbolicLink = true, .keepModeAndOwner = true};
    removeUnfinishedSaves(path_, options);
    removeUnfinishedSaves(brokenCopyPath(path_));

    if (const std::optional<QString> file = readOnlyFile(path_))
        return ConfigSaveError{ConfigSaveError::Kind::readOnly, *file, EACCES, QStringLiteral("read-only"),
                               QStringLiteral("%1 is read-only: left as it is").arg(*file)};

    saved.config = config;
    const auto read = readSmallFile(path_, configFileLimit);
    if (const auto* error = std::get_if<FileReadError>(&read)) {
        // A file that cannot be read may hold the user's work: it is kept before it is replaced.
        if (error->kind != FileReadError::Kind::missing) {
            if (std::optional<ConfigSaveError> notKept = keepBroken())
                return notKept;
        }
    } else if (const QByteArray& bytes = std::get<QByteArray>(read);
               written_.isEmpty() || bytes != written_) {
        ConfigFileRead onDisk = decodeConfig(bytes);
        if (onDisk.outcome == ConfigFileRead::Outcome::broken) {
            // Nor is a file that does not decode lost.
            if (std::optional<ConfigSaveError> notKept = keepBroken())
                return notKept;
        } else if (base_) {
            saved = merged(*base_, config, onDisk.config);
        }
    } else if (base_) {
        saved = merged(*base_, config, writtenConfig_);
    }
    QByteArray bytes = encodeConfig(saved.config);
    if (std::optional<AtomicWriteError> error = writeFileAtomicallyWithReason(path_, bytes, options)) {
        written_.clear();
        return ConfigSaveError{ConfigSaveError::Kind::notWritten, error->path, error->error, error->reason,
                               error->message};
    }
    written_ = std::move(bytes);
    writtenConfig_ = saved.config;
    return std::nullopt;
}

std::optional<ConfigSaveError> ConfigFileSaver::keepBroken() const {
    const QString backup = brokenCopyPath(path_);
    if (std::optional<ConfigSaveError> error = keepFile(path_, backup))
        return error;
    printLine(QStringLiteral("Kept the config file that did not load as %1").arg(backup));
    return std::nullopt;
}

QString configErrorLine(const QString& path, const QString& error) {
    return QStringLiteral("Config error in %1: %2. Using defaults; file left untouched.").arg(path, error);
}

Config Config::load(const std::function<std::optional<QString>()>& firstInputSource) {
    const QString path = configFilePath();
    ConfigFileRead read = readConfigFile(path);
    switch (read.outcome) {
    case ConfigFileRead::Outcome::loaded:
        return std::move(read.config);
    case ConfigFileRead::Outcome::missing: {
        Config defaults;
        // The built-in default names the US layout, which a user of other layouts may not have at all.
        if (const std::optional<QString> first = firstInputSource ? firstInputSource() : std::nullopt)
            defaults.defaultInputSource = *first;
        defaults.save();
        return defaults;
    }
    case ConfigFileRead::Outcome::broken:
        printLine(configErrorLine(path, read.error));
        return Config();
    }
    return Config();
}

void Config::save() const {
    const QString path = configFilePath();
    if (std::optional<QString> error = saveConfigFile(*this, path))
        printErrorLine(QStringLiteral("Could not save the config file %1: %2").arg(path, *error));
}

} // namespace velto
