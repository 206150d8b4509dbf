#include "velto/leader/leader_controller.h"

#include "velto/desktop/clipboard.h"
#include "velto/leader/leader_menu_panel.h"

namespace velto {
namespace {

// Tells the user who chose a command why it did not do what it says.
std::function<void(const QString&)> onThePill(RecordingIndicator& pill) {
    return [&pill](const QString& message) { pill.showMessage(message, /*isError=*/true); };
}

// Where the line of a command that could not run goes: to the log, and to the pill for the user who chose it.
std::function<void(const QString&)> toLogAndPill(std::function<void(const QString&)> print, RecordingIndicator& pill) {
    return [print = std::move(print), tell = onThePill(pill)](const QString& line) {
        print(line);
        tell(line);
    };
}

} // namespace

LeaderController::LeaderController(const LeaderConfig& config, LeaderServices services)
    : indicator_(services.theme, services.scheduler, services.screens)
    , apps_({.index = services.clipboard.applications(),
             .applications = services.applications,
             .runner = services.runner,
             .print = services.print,
             .pathVariable = services.pathVariable,
             .tell = onThePill(indicator_),
             .desktops = services.desktops})
    , windows_(services.windows, services.clipboard, toLogAndPill(services.print, indicator_))
    , system_({.runner = services.runner,
               .executor = services.executor,
               .windows = windows_,
               .pasteboard = services.pasteboard,
               .colors = colors_,
               .restartConfirmation = restartConfirmation_,
               .print = services.print,
               .tell = onThePill(indicator_),
               .texts = services.texts,
               .pathVariable = services.pathVariable})
    , text_(services.selection, services.inserter, services.clock, onThePill(indicator_))
    , actions_(
          {.apps = apps_, .windows = windows_, .system = system_, .text = text_, .runner = services.runner})
    , engine_({.scheduler = services.scheduler,
               .actions = actions_,
               .beeper = services.beeper,
               .makeMenu =
                   [&theme = services.theme, &screens = services.screens] {
                       return std::make_unique<LeaderMenuPanel>(theme, screens);
                   }},
              config) {
}

} // namespace velto
