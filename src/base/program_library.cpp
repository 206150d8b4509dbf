#include "velto/cli/program_library.h"

#include "base/console.h"
#include "base/program_data.h"

#include <QFile>

#include <dlfcn.h>

namespace velto {

void* programLibraryEntry(const char* fileName, const char* symbol) {
    const QString path = programLibraryPath(QString::fromLatin1(fileName));
    // Its functions are bound when first called, as a program's are, so a short command binds only the few
    // it calls.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    void* entry = library ? dlsym(library, symbol) : nullptr;
    if (!entry)
        printErrorLine(QStringLiteral("Velto cannot start: %1").arg(QString::fromLocal8Bit(dlerror())));
    return entry;
}

} // namespace velto
