#pragma once

#include <QDir>
#include <QString>

namespace velto::test {

// Where a test saves a picture for a person to look at: <build>/screenshots/<name>.png, the folder made on
// the way. For test sources only: VELTO_BUILD_DIR is defined for each test program.
inline QString screenshotPath(const QString& name) {
    const QString folder = QStringLiteral(VELTO_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace velto::test
