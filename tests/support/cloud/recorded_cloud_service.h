#pragma once

#include "support/cloud/fake_cloud_program.h"
#include "support/temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velto::test {

// The fake service program for a command run from outside: every request it receives is recorded, and the
// environment variable that names the service's origin points at it while this object lives.
class RecordedCloudService final {
public:
    explicit RecordedCloudService(const char* originVariable)
        : variable_(originVariable) {}

    // Starts the service (again) with the fake's `arguments`; the records go on counting.
    void start(const QStringList& arguments) {
        // The earlier guard restores the variable first, or it would undo the new one.
        env_.reset();
        service_ = std::make_unique<FakeCloudProgram>(arguments + QStringList{"--record", records_.path()});
        ASSERT_FALSE(service_->origin().isEmpty());
        env_ = std::make_unique<ScopedEnv>(variable_, service_->origin().toEncoded());
    }
    // The lines of requests.log: "<n> <connection> <method> <target>".
    QStringList requestLog() const {
        QFile log(QDir(records_.path()).filePath("requests.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Request `number` (from 1) byte for byte.
    QByteArray request(int number) const {
        QFile raw(QDir(records_.path()).filePath(QStringLiteral("%1.http").arg(number)));
        EXPECT_TRUE(raw.open(QIODevice::ReadOnly)) << number;
        return raw.readAll();
    }

private:
    const char* variable_;
    QTemporaryDir records_;
    std::unique_ptr<FakeCloudProgram> service_;
    std::unique_ptr<ScopedEnv> env_;
};

} // namespace velto::test
