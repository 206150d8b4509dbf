#include "base/program_library.h"

#include "base/console.h"
#include "base/program_data.h"

#include <QFile>

#include <dlfcn.h>

namespace velto {

std::variant<void*, QString> findProgramLibraryEntry(const char* fileName, const char* symbol) {
    const QString path = programLibraryPath(QString::fromLatin1(fileName));
    // Its functions are bound when first called, as a program's are, so a short command binds only the few
    // it calls.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (void* entry = library ? dlsym(library, symbol) : nullptr)
        return entry;
    return QString::fromLocal8Bit(dlerror());
}

void* programLibraryEntry(const char* fileName, const char* symbol) {
    auto entry = findProgramLibraryEntry(fileName, symbol);
    if (const QString* reason = std::get_if<QString>(&entry)) {
        printErrorLine(QStringLiteral("Velto cannot start: %1").arg(*reason));
        return nullptr;
    }
    return std::get<void*>(entry);
}

} // namespace velto
