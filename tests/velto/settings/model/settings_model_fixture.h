#pragma once

#include "support/fake_settings_services.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"
#include "velto/settings/model/settings_model.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace velto {

using Status = KeyEngineStatus::Status;

// A settings model over fakes, in a private home whose configuration file holds the daemon's configuration.
class SettingsModelTest : public ::testing::Test {
protected:
    SettingsModelTest() { EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath())); }

    SettingsModel& makeModel() {
        model = std::make_unique<SettingsModel>(fakes.services);
        QObject::connect(model.get(), &SettingsModel::changed,
                         [this](SettingsProperty property) { notices << rawName(property); });
        return *model;
    }
    Config onDisk() const { return readConfigFile(configFilePath()).config; }
    // Puts a file where the configuration folder should be, so that no save can succeed, whoever runs the
    // test; returns that file's path.
    QString makeSavesFail() {
        const QString folder = QFileInfo(configFilePath()).absolutePath();
        EXPECT_TRUE(QDir(folder).removeRecursively());
        home.write(".config/velto", "not a folder");
        return folder;
    }

    test::TempHome home;
    test::FakeSettingsServices fakes{home.file(".config/com.korvane.velto/defaults.ini"), configFilePath()};
    std::unique_ptr<SettingsModel> model;
    QStringList notices;
};

} // namespace velto
