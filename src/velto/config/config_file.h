#pragma once

#include "velto/config/config.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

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
// when the path is one, with the replaced file's mode and owner. A file that nobody may write (the user made
// it read-only) is not replaced. Returns nothing on success, otherwise why nothing was written.
std::optional<QString> saveConfigFile(const Config& config, const QString& path);

// What a window must say about a save of the configuration file: why it failed, as a kind that a window words
// in its language, the file or folder it names and the cause; or, after a save that succeeded, which edits of
// another program's it replaced.
struct ConfigSaveError {
    enum class Kind {
        // The file's folder could not be made; `path` is the folder.
        folderNotCreated,
        // The lock file beside the file could not be opened or locked, other than because another process
        // holds the lock; `path` is the lock file.
        lockNotTaken,
        // The file could not be written, or another process held its lock for the whole time allowed; `path`
        // is the file (through a link, its target).
        notWritten,
        // The file is one that nobody may write, as the user made it: it was left as it is; `path` is the
        // file (through a link, its target).
        readOnly,
        // The file on disk does not load and could not be kept before its replacement; `path` is the name it
        // was to be kept as.
        brokenNotKept,
        // The save was written, but another program had changed the same settings since the window last read
        // the file, and the window's values replaced theirs; `path` is the file, `reason` the settings' keys.
        otherEditReplaced,
    };

    Kind kind = Kind::notWritten;
    QString path = {};
    // The system's error number (EWOULDBLOCK for a lock another process holds); 0 when the cause is none (a
    // file not decoded, something other than a regular file in the way).
    int error = 0;
    // The cause in the system's own words.
    QString reason = {};
    // The whole failure in one line, for the command line and the log.
    QString message = {};
    // The cause is that something other than a regular file (a folder, a FIFO) is where `path` should be.
    bool notRegularFile = false;

    friend bool operator==(const ConfigSaveError&, const ConfigSaveError&) = default;
};

// What a save wrote.
struct ConfigSaved {
    // The configuration now in the file.
    Config config;
    // The keys ("rules.org.example.App") of the settings that another program had changed since the writer's
    // copy was read, and that the writer's changes replaced; none when nothing of theirs was lost.
    QStringList replaced;
};

// The saves of one configuration file by one writer that saves it again and again, as saveConfigFile does
// each. The bytes it last wrote decode, so while the file still holds them it is not decoded again to learn
// whether it must be kept; a file changed by anyone else is checked in full.
//
// A writer that keeps a copy of the configuration (the settings window) gives the copy it started from as the
// base: each save then reads the file again under the lock and writes only what the writer changed since that
// base, over what the file holds, so that an edit another program made meanwhile stays. Without a base each
// save writes the whole configuration given.
class ConfigFileSaver final {
public:
    explicit ConfigFileSaver(QString path, std::optional<Config> base = std::nullopt);
    std::variant<ConfigSaved, ConfigSaveError> save(const Config& config);
    // The writer's copy was replaced by `config`, read from the file: its changes count from there.
    void rebase(const Config& config);

private:
    std::optional<ConfigSaveError> lockedSave(const Config& config, ConfigSaved& saved);
    // Keeps the file that does not load as "config.json.broken" and says where.
    std::optional<ConfigSaveError> keepBroken() const;

    QString path_;
    std::optional<Config> base_;
    // The bytes of the last save and the configuration they hold.
    QByteArray written_;
    Config writtenConfig_;
};

// The line printed when a file cannot be used: "Config error in <path>: <error>. Using defaults; file left
// untouched."
QString configErrorLine(const QString& path, const QString& error);

} // namespace velto
