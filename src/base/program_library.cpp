#include "base/program_library.h"

#include "base/bounded_read.h"
#include "base/console.h"
#include "base/program_data.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>

namespace velto {

std::variant<void*, QString> findProgramLibraryEntry(const char* fileName, const char* symbol) {
    const QString name = QString::fromLatin1(fileName);
    const QStringList places = programLibraryPlaces(name);
    const auto found =
        std::ranges::find_if(places, [](const QString& place) { return QFileInfo::exists(place); });
    if (found == places.end())
        return QStringLiteral("%1 is in neither %2 nor %3")
            .arg(name, QFileInfo(places[0]).path(), QFileInfo(places[1]).path());
    const QByteArray path = QFile::encodeName(*found);
    // The loader opens a file for reading and waits: a FIFO in its place would hold the program for good.
    auto opened = openRegularFile(path.constData());
    if (const auto* failure = std::get_if<BoundedReadFailure>(&opened)) {
        const QString reason = failure->kind == BoundedReadFailure::Kind::notRegular
                                   ? QStringLiteral("not a regular file")
                                   : QString::fromLocal8Bit(std::strerror(failure->error));
        return *found + QStringLiteral(": ") + reason;
    }
    // Its functions are bound when first called, as a program's are, so a short command binds only the few
    // it calls.
    void* library = dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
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
