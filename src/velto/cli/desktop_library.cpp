#include "velto/cli/desktop_library.h"

#include "base/program_library.h"

namespace velto {

ExitStatus runDesktopCommand(const QString& command, int argc, char** argv) {
    // The agent runs inside the library until the process ends.
    void* entry = programLibraryEntry(desktopLibraryFileName, "veltoRunDesktopCommand");
    if (!entry)
        return ExitStatus::failure;
    return static_cast<ExitStatus>(reinterpret_cast<decltype(&veltoRunDesktopCommand)>(entry)(
        command.toLatin1().constData(), argc, argv));
}

} // namespace velto
