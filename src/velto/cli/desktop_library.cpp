#include "velto/cli/desktop_library.h"

#include "base/console.h"
#include "base/program_data.h"

#include <QFile>

#include <dlfcn.h>

namespace velto {

ExitStatus runDesktopCommand(const QString& command, int argc, char** argv) {
    const QString path = programLibraryPath(QString::fromLatin1(desktopLibraryFileName));
    // Loaded for the rest of the process: the agent runs inside it until the process ends. Its functions are
    // bound when first called, as a program's are, so a short command binds only the few it calls.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    void* entry = library ? dlsym(library, "veltoRunDesktopCommand") : nullptr;
    if (!entry) {
        printErrorLine(QStringLiteral("Velto cannot start: %1").arg(QString::fromLocal8Bit(dlerror())));
        return ExitStatus::failure;
    }
    return static_cast<ExitStatus>(reinterpret_cast<decltype(&veltoRunDesktopCommand)>(entry)(
        command.toLatin1().constData(), argc, argv));
}

} // namespace velto
