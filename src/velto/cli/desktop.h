#pragma once

#include "platform/linux/linux_platform.h"
#include "velto/cli/command_application.h"
#include "velto/config/config.h"

namespace velto {

// The desktop readers of a foreground command, with the application object that the input-method
// frameworks' buses need unless the program already has one. Without an X display the command says so
// once, on standard error, and goes on with readers that report nothing.
class CommandDesktop final {
public:
    CommandDesktop();
    CommandDesktop(const CommandDesktop&) = delete;
    CommandDesktop& operator=(const CommandDesktop&) = delete;

    bool hasDisplay() const { return readers_.hasDisplay; }
    InputSources& inputSources() const { return *readers_.inputSources; }
    FocusedApplication& focusedApplication() const { return *readers_.focusedApplication; }

private:
    // Made before the readers and gone after them.
    CommandApplication application_;
    DesktopReaders readers_;
};

// The configuration as Config::load() reads it, but a missing file is made with the first input source of the
// desktop as its default, where one can be seen: the built-in default names a layout the user may not have.
Config loadConfigSeeingInputSources();

} // namespace velto
