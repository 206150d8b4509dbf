#include "base/user_defaults.h"

#include <QStandardPaths>

namespace velto {

QString userDefaultsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/com.korvane.velto/defaults.ini");
}

} // namespace velto
