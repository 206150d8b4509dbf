#pragma once

#include <QSettings>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace velto {

// The file of the program's user defaults (small per-user preferences such as the interface language and
// the last hook signals), read and written with QSettings in IniFormat. It lies outside the configuration
// folder on purpose: the configuration watcher must not see these writes as edits.
// "$XDG_CONFIG_HOME/com.korvane.velto/defaults.ini", with ~/.config when XDG_CONFIG_HOME is unset.
QString userDefaultsPath();

// The user defaults as QSettings (the same file, keys and format) whose writes never make the thread wait
// for another process. QSettings guards each write with the lock file "<file>.lock" and waits for a lock that
// looks alive: up to 30 s for an empty one left behind, or for one that names a running process. Before
// each write this removes a lock file that no process holds (a holder keeps it locked), and while another
// process does hold it, puts the write off and tries again a moment later; the values are kept meanwhile.
// A lock file that nobody holds and that cannot be removed either (a folder of that name, say) would make
// QSettings wait for ever: it is reported once, nothing is written while it stays, and the values are kept
// in memory. The write that QSettings plans after a change waits writeDelay: a burst of changes (tab after
// tab in the settings, copy after copy) is written once, and the disk's flush, tens of milliseconds on a busy
// machine, never falls inside the action that made the change.
class UserDefaults final : public QSettings {
public:
    // How long a write waits for another process's write to end, without blocking.
    static constexpr std::chrono::milliseconds retryDelay{250};
    // How long a planned write waits for further changes.
    static constexpr std::chrono::milliseconds writeDelay{500};

    explicit UserDefaults(const QString& path = userDefaultsPath());
    // Writes what is still pending.
    ~UserDefaults() override;

    // Writes the values now, as sync() does, but never waits: while another process writes, the write follows
    // a moment later.
    void save();
    // Writes the values now, waiting only for a process that is writing at this moment: before the program
    // replaces itself, when no later write would come.
    void saveBeforeExit();

protected:
    bool event(QEvent* event) override;

private:
    friend void endUserDefaults(std::unique_ptr<QSettings> defaults);

    enum class Lock {
        // No lock file is left: the file may be written now without waiting.
        free,
        // Another process is writing.
        held,
        // Nobody holds the lock file, and it cannot be removed.
        stuck,
    };
    // Removes a lock file that nobody holds, and reports once a lock that cannot be removed.
    Lock freeLock();

    // Hands QSettings its planned write once it is due.
    QTimer writeLater_;
    bool due_ = false;
    bool stuckReported_ = false;
};

// What the callers that hold the user defaults as QSettings call instead of sync(): save() or
// saveBeforeExit() for the program's UserDefaults, sync() for any other QSettings (a test's own file).
void saveUserDefaults(QSettings& defaults);
void saveUserDefaultsBeforeExit(QSettings& defaults);

// Ends the user defaults as the program ends, writing what is pending. QSettings writes as it is destroyed
// and would wait for ever behind a lock that can be neither taken nor removed: such defaults are left as
// they are until the process is gone, their values unwritten.
void endUserDefaults(std::unique_ptr<QSettings> defaults);

// The deleter of the user defaults' owner: ends them with endUserDefaults, never with a plain delete.
struct EndUserDefaults {
    EndUserDefaults() = default;
    // Takes over the defaults of a plain owner (std::make_unique).
    template <typename Settings> EndUserDefaults(std::default_delete<Settings>) {}
    void operator()(QSettings* defaults) const { endUserDefaults(std::unique_ptr<QSettings>(defaults)); }
};
using OwnedUserDefaults = std::unique_ptr<QSettings, EndUserDefaults>;

} // namespace velto
