#pragma once

#include "velto/config/config.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velto {

// "<home>/.config/velto/config.json" with the home folder that Qt reports ($HOME).
QString configFilePath();

// What reading the configuration file gave.
struct ConfigFileRead {
    enum class Outcome {
        loaded,
        // No file at the path (a dangling link counts as none).
        missing,
        // The file could not be read or did not decode; `error` says why.
        broken,
    };
    Outcome outcome = Outcome::missing;
    // The decoded configuration when loaded, the defaults otherwise.
    Config config;
    QString error;
};

// Decodes a whole document by the file's rules: every key optional, absent or null takes its default, and
// any value of the wrong kind or unknown case fails the whole document (no mix of file and defaults).
ConfigFileRead decodeConfig(const QByteArray& bytes);
// The file's content: pretty-printed, keys sorted at every level, every key of every record.
QByteArray encodeConfig(const Config& config);

// Reads and decodes the file at `path`.
ConfigFileRead readConfigFile(const QString& path);

// Writes `config` to `path`: creates the folder, keeps a file that does not decode as "config.json.broken"
// beside it (printing one line that says where), and replaces the file atomically, through a symbolic link
// when the path is one. Returns nothing on success, otherwise why nothing was written.
std::optional<QString> saveConfigFile(const Config& config, const QString& path);

// Why a save of the configuration file failed: a kind that a window words in its language, the file or folder it
// names and the cause.
struct ConfigSaveError {
    enum class Kind {
        // The file's folder could not be made; `path` is the folder.
        folderNotCreated,
        // The file could not be locked or written; `path` is the file (through a link, its target).
        notWritten,
        // The file on disk does not load and could not be kept before its replacement; `path` is the name it
        // was to be kept as.
        brokenNotKept,
    };

    Kind kind = Kind::notWritten;
    QString path = {};
    // The system's error number (EWOULDBLOCK for a lock another process holds); 0 when the cause is none (a
    // file not decoded).
    int error = 0;
    // The cause in the system's own words.
    QString reason = {};
    // The whole failure in one line, for the command line and the log.
    QString message = {};

    friend bool operator==(const ConfigSaveError&, const ConfigSaveError&) = default;
};

// The saves of one configuration file by one writer that saves it again and again, as saveConfigFile does
// each. The bytes it last wrote decode, so while the file still holds them it is not decoded again to learn
// whether it must be kept; a file changed by anyone else is checked in full.
class ConfigFileSaver final {
public:
    explicit ConfigFileSaver(QString path);
    std::optional<ConfigSaveError> save(const Config& config);

private:
    QString path_;
    QByteArray written_;
};

// The line printed when a file cannot be used: "Config error in <path>: <error>. Using defaults; file left
// untouched."
QString configErrorLine(const QString& path, const QString& error);

} // namespace velto
