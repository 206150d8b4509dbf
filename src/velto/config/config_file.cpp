#include "velto/config/config_file.h"

#include "base/atomic_file.h"
#include "base/console.h"
#include "base/user_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velto {
namespace {

QString brokenCopyPath(const QString& path) {
    return path + QStringLiteral(".broken");
}

// Keeps the current file at `path` (through a link, its target) as `backup`, byte for byte: a second name for
// the same file when the file system allows it, so that even a file we may not read is kept; otherwise a
// copy of its bytes.
std::optional<QString> keepFile(const QString& path, const QString& backup) {
    const QFileInfo info(path);
    const QString source = info.isSymLink() ? info.canonicalFilePath() : path;
    const QByteArray temporary = QFile::encodeName(backup + QStringLiteral(".%1").arg(::getpid()));
    ::unlink(temporary.constData());
    if (::link(QFile::encodeName(source).constData(), temporary.constData()) == 0) {
        if (::rename(temporary.constData(), QFile::encodeName(backup).constData()) == 0)
            return std::nullopt;
        const int error = errno;
        ::unlink(temporary.constData());
        return QStringLiteral("cannot keep it as %1: %2")
            .arg(backup, QString::fromLocal8Bit(std::strerror(error)));
    }
    QFile file(source);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot keep it as %1: %2").arg(backup, file.errorString());
    return writeFileAtomically(backup, bytes, {.mode = 0600});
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConfigFileRead result;
        if (!QFileInfo::exists(path))
            return result;
        result.outcome = ConfigFileRead::Outcome::broken;
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ConfigFileRead result;
        result.outcome = ConfigFileRead::Outcome::broken;
        result.error = file.errorString();
        return result;
    }
    return decodeConfig(bytes);
}

std::optional<QString> saveConfigFile(const Config& config, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());

    // A file that does not decode may hold the user's work: it is kept before it is replaced.
    if (readConfigFile(path).outcome == ConfigFileRead::Outcome::broken) {
        const QString backup = brokenCopyPath(path);
        if (std::optional<QString> error = keepFile(path, backup))
            return QStringLiteral("the current file does not load and %1").arg(*error);
        printLine(QStringLiteral("Kept the config file that did not load as %1").arg(backup));
    }
    return writeFileAtomically(path, encodeConfig(config), {.keepSymbolicLink = true});
}

QString configErrorLine(const QString& path, const QString& error) {
    return QStringLiteral("Config error in %1: %2. Using defaults; file left untouched.").arg(path, error);
}

Config Config::load() {
    const QString path = configFilePath();
    ConfigFileRead read = readConfigFile(path);
    switch (read.outcome) {
    case ConfigFileRead::Outcome::loaded:
        return std::move(read.config);
    case ConfigFileRead::Outcome::missing: {
        Config defaults;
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
