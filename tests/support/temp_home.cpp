/*
 * Builds a home folder in a temporary directory and points HOME, the XDG variables and TMPDIR into
 * it, so that programs which follow them keep their files there. The remaining methods take paths
 * relative to that home.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace velto::test {

TempHome::TempHome() {
    EXPECT_TRUE(dir_.isValid());
    const QByteArray home = QFile::encodeName(dir_.path());
    for (const char* folder : {".config", ".cache", ".local/share", ".local/state", "tmp", "run"})
        QDir(dir_.path()).mkpath(QString::fromLatin1(folder));
    // The XDG rules want the runtime folder open to its owner alone, and clients may complain
    // about or refuse another mode.
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env_.push_back(std::make_unique<ScopedEnv>("HOME", home));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", home + "/.config"));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", home + "/.cache"));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", home + "/.local/share"));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_STATE_HOME", home + "/.local/state"));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", home + "/run"));
    env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", home + "/tmp"));
}

void TempHome::write(const QString& relative, const QByteArray& bytes) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // A failure here ends only write; writeScript would still return its path.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    out.write(bytes);
}

QString TempHome::writeScript(const QByteArray& body) {
    // The counter gives each script its own name, so a later one does not overwrite an earlier.
    const QString relative = QStringLiteral("script-%1.sh").arg(++scripts_);
    write(relative, "#!/bin/sh\n" + body);
    QFile::setPermissions(file(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file(relative);
}

QByteArray TempHome::read(const QString& relative) const {
    QFile in(file(relative));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

QVariant TempHome::userDefault(const QString& key) const {
    // QSettings shares its parsed contents between objects on one path, so each read takes a copy
    // under a new name. Without a defaults file the copy fails and the value is invalid.
    const QString copy = file(QStringLiteral("tmp/defaults-%1.ini").arg(++defaultsReads_));
    QFile::copy(file(QStringLiteral(".config/com.korvane.velto/defaults.ini")), copy);
    const QVariant value = QSettings(copy, QSettings::IniFormat).value(key);
    QFile::remove(copy);
    return value;
}

} // namespace velto::test
