#include "support/user_database_home.h"

#include <QFile>

#include <utility>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velto::test {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

} // namespace

UserDatabaseHome::UserDatabaseHome(const QString& home) {
    EXPECT_TRUE(files_.isValid());
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray gid = QByteArray::number(::getgid());
    const QString passwd = files_.filePath(QStringLiteral("passwd"));
    const QString group = files_.filePath(QStringLiteral("group"));
    writeFile(passwd, "tester:x:" + uid + ':' + gid + ":Tester:" + QFile::encodeName(home) + ":/bin/sh\n");
    writeFile(group, "testers:x:" + gid + ":\n");
    const std::pair<const char*, QString> variables[] = {
        {"LD_PRELOAD", QStringLiteral(VELTO_NSS_WRAPPER_LIBRARY)},
        {"NSS_WRAPPER_PASSWD", passwd},
        {"NSS_WRAPPER_GROUP", group},
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime wants to be the first library loaded, and refuses one loaded with
        // RTLD_DEEPBIND, as nss_wrapper loads the C library. The wrapper replaces no function of the runtime's,
        // and has a switch of its own for running under sanitizers.
        {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0")},
        {"NSS_WRAPPER_DISABLE_DEEPBIND", QStringLiteral("1")},
#endif
    };
    for (const auto& [name, value] : variables) {
        env_.push_back(std::make_unique<ScopedEnv>(name, QFile::encodeName(value)));
        environment_.append(QString::fromLatin1(name) + QLatin1Char('=') + value);
    }
}

} // namespace velto::test
