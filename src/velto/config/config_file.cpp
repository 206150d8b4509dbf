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
    if (const auto* error = std::get_if<FileReadError>(&read))
        return notKept(backup, 0, error->reason);
    if (std::optional<AtomicWriteError> error =
            writeFileAtomicallyWithReason(backup, std::get<QByteArray>(read), {.mode = 0600}))
        return notKept(backup, error->error, error->reason);
    return std::nullopt;
}

// Whether the file at `path` is there but cannot be read or does not decode; `decodes` are bytes known to
// decode, which are not decoded again.
bool isBroken(const QString& path, const QByteArray& decodes) {
    const auto read = readSmallFile(path, configFileLimit);
    if (const auto* error = std::get_if<FileReadError>(&read))
        return error->kind != FileReadError::Kind::missing;
    const QByteArray& bytes = std::get<QByteArray>(read);
    if (!decodes.isEmpty() && bytes == decodes)
        return false;
    return decodeConfig(bytes).outcome == ConfigFileRead::Outcome::broken;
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
    if (std::optional<ConfigSaveError> error = ConfigFileSaver(path).save(config))
        return error->message;
    return std::nullopt;
}

ConfigFileSaver::ConfigFileSaver(QString path)
    : path_(std::move(path)) {
}

std::optional<ConfigSaveError> ConfigFileSaver::save(const Config& config) {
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
    // One save at a time, across processes: the check and keeping of a broken file belong with the write.
    auto lock = FileLock::acquire(path_);
    if (const auto* error = std::get_if<FileLockError>(&lock))
        return ConfigSaveError{ConfigSaveError::Kind::notWritten, path_, error->error, error->reason,
                               error->message};
    const AtomicWriteOptions options{.keepSymbolicLink = true};
    removeUnfinishedSaves(path_, options);
    removeUnfinishedSaves(brokenCopyPath(path_));

    // A file that does not decode may hold the user's work: it is kept before it is replaced.
    if (isBroken(path_, written_)) {
        const QString backup = brokenCopyPath(path_);
        if (std::optional<ConfigSaveError> error = keepFile(path_, backup))
            return error;
        printLine(QStringLiteral("Kept the config file that did not load as %1").arg(backup));
    }
    QByteArray bytes = encodeConfig(config);
    if (std::optional<AtomicWriteError> error = writeFileAtomicallyWithReason(path_, bytes, options)) {
        written_.clear();
        return ConfigSaveError{ConfigSaveError::Kind::notWritten, error->path, error->error, error->reason,
                               error->message};
    }
    written_ = std::move(bytes);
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
