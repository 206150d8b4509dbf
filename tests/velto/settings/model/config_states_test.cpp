#include "velto/settings/model/config_save_text.h"
#include "velto/settings/model/settings_model.h"

#include "support/fake_settings_services.h"
#include "support/file_modes_bind.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace velto {
namespace {

// What the user finds of the configuration: what the agent loads at its next start, the file's mode and
// whether the path still is the link they made.
struct FoundConfig {
    Config config;
    mode_t mode = 0;
    bool link = false;
    friend bool operator==(const FoundConfig&, const FoundConfig&) = default;
};

std::ostream& operator<<(std::ostream& out, const FoundConfig& found) {
    return out << encodeConfig(found.config).toStdString() << " mode " << std::oct << found.mode << std::dec
               << (found.link ? " (a link)" : "");
}

FoundConfig whatTheUserFinds() {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(configFilePath()).constData(), &status), 0);
    return {Config::load(), status.st_mode & 07777, QFileInfo(configFilePath()).isSymLink()};
}

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A change in the settings window to a configuration the user left in each state the file can be in, by an
// ordinary user (whom file modes stop): what they find after the next start is what they left with the
// window's change, or what they left and a line in the window's language that says why.
TEST(ConfigStates, WhatTheUserLeftIsWhatTheNextStartFinds) {
    Config left;
    left.rules["org.example.Mail"] = "xkb:de";
    // Another program's edit, made after the window read the file and before its save.
    const auto otherEdit = [](Config& config) {
        config.rules["org.example.Editor"] = "xkb:fr";
        config.keys.tapMaxMs = 150;
    };
    const auto flipSwitch = [](Config& config) { config.inputSourcesEnabled = !config.inputSourcesEnabled; };
    const auto withChange = [](Config config, const std::function<void(Config&)>& change) {
        change(config);
        return config;
    };

    struct Case {
        const char* name;
        // Puts the file (at `path`, the configuration's path) in its state before the window opens.
        std::function<void(const test::TempHome& home, const QString& path)> leave;
        // What another program does between the window's opening and its save.
        std::function<void(Config& config)> meanwhile;
        std::function<void(Config& config)> windowEdit;
        // Surrounds the window's save.
        std::function<void(const std::function<void()>& save)> during;
        FoundConfig expected;
        // What the window says, in German, of the configuration's path and its folder.
        std::function<QString(const QString& path, const QString& folder)> shown;
    };
    const auto plain = [](const std::function<void()>& save) { save(); };
    // Puts what `make` makes in the lock file's place.
    const auto lockFileAs = [](void (*make)(const QByteArray& lock)) {
        return [make](const test::TempHome&, const QString& path) {
            const QString lock = QFileInfo(path).path() + "/.config.json.lock";
            QFile::remove(lock);
            make(QFile::encodeName(lock));
        };
    };
    const auto lockFileNotUsable = [](const QString& cause) {
        return [cause](const QString&, const QString& folder) {
            return "Die Einstellungen konnten nicht gespeichert werden: Die Sperrdatei " + folder +
                   "/.config.json.lock kann nicht verwendet werden: " + cause;
        };
    };
    const auto nothing = [](const QString&, const QString&) { return QString(); };
    const Case cases[] = {
        {"mode 0600",
         [](const test::TempHome&, const QString& path) { setMode(path, 0600); },
         nullptr,
         flipSwitch,
         plain,
         {withChange(left, flipSwitch), 0600, false},
         nothing},
        {"mode 0444: not written",
         [](const test::TempHome&, const QString& path) { setMode(path, 0444); },
         nullptr,
         flipSwitch,
         plain,
         {left, 0444, false},
         [](const QString& path, const QString&) {
             return "Die Einstellungen wurden nicht gespeichert: " + path +
                    " ist schreibgeschützt und wurde unverändert gelassen";
         }},
        {"a link to a file of mode 0640",
         [](const test::TempHome& home, const QString& path) {
             ASSERT_TRUE(QDir().mkpath(home.file("dotfiles")));
             ASSERT_TRUE(QFile::rename(path, home.file("dotfiles/velto.json")));
             setMode(home.file("dotfiles/velto.json"), 0640);
             ASSERT_TRUE(QFile::link(home.file("dotfiles/velto.json"), path));
         },
         nullptr,
         flipSwitch,
         plain,
         {withChange(left, flipSwitch), 0640, true},
         nothing},
        {"an edit by another program just before the save",
         nullptr,
         otherEdit,
         flipSwitch,
         plain,
         {withChange(withChange(left, otherEdit), flipSwitch), 0644, false},
         nothing},
        {"another program changed the same setting",
         nullptr,
         otherEdit,
         [](Config& config) { config.keys.tapMaxMs = 250; },
         plain,
         {withChange(withChange(left, otherEdit), [](Config& config) { config.keys.tapMaxMs = 250; }), 0644,
          false},
         [](const QString& path, const QString&) {
             return "In " + path +
                    " gespeichert, aber ein anderes Programm hatte dort auch keys.tapMaxMs geändert; die "
                    "Werte "
                    "dieses Fensters haben seine ersetzt";
         }},
        {"a full disk",
         nullptr,
         nullptr,
         flipSwitch,
         [](const std::function<void()>& save) {
             const test::FileSizeLimit fullDisk(64);
             save();
         },
         {left, 0644, false},
         [](const QString& path, const QString&) {
             return "Die Einstellungen konnten nicht in " + path +
                    " gespeichert werden: die Datei würde größer, als das System erlaubt";
         }},
        {"the lock file a FIFO",
         lockFileAs([](const QByteArray& lock) { ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0); }),
         nullptr,
         flipSwitch,
         plain,
         {left, 0644, false},
         lockFileNotUsable("sie ist keine normale Datei")},
        {"the lock file a folder",
         lockFileAs([](const QByteArray& lock) { ASSERT_EQ(::mkdir(lock.constData(), 0700), 0); }),
         nullptr,
         flipSwitch,
         plain,
         {left, 0644, false},
         lockFileNotUsable("sie ist ein Ordner")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = configFilePath();
        const QString folder = QFileInfo(path).path();
        test::FakeSettingsServices fakes{home.file(".config/com.korvane.velto/defaults.ini"), path};
        // The file as the agent saves it, which the window starts from.
        ASSERT_FALSE(saveConfigFile(left, path));
        fakes.daemon.running = left;
        if (c.leave)
            c.leave(home, path);
        {
            const test::FileModesBind modesBind;
            SettingsModel window(fakes.services);
            if (c.meanwhile) {
                Config changed = left;
                c.meanwhile(changed);
                ASSERT_FALSE(saveConfigFile(changed, path));
            }
            c.during([&] { window.edit(c.windowEdit); });
            const std::optional<ConfigSaveError>& said = window.configSaveError();
            EXPECT_EQ(said ? configSaveText(*said, AppLanguage::de) : QString(), c.shown(path, folder));
            // The window shows what was saved, and the agent has it.
            if (!said || said->kind == ConfigSaveError::Kind::otherEditReplaced) {
                EXPECT_EQ(encodeConfig(window.config()), encodeConfig(c.expected.config));
                EXPECT_EQ(encodeConfig(fakes.daemon.running), encodeConfig(c.expected.config));
            }
        }
        EXPECT_EQ(whatTheUserFinds(), c.expected);
    }
}

} // namespace
} // namespace velto
