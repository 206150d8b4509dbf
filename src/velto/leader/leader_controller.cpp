#include "velto/leader/leader_controller.h"

#include "velto/leader/leader_menu_panel.h"

namespace velto {

LeaderController::LeaderController(const LeaderConfig& config, LeaderServices services)
    : indicator_(services.theme, services.scheduler, services.screens)
    , apps_({.index = applicationIndex_,
             .applications = services.applications,
             .runner = services.runner,
             .print = services.print,
             .pathVariable = services.pathVariable})
    , windows_(services.windows, services.clipboard, services.print)
    , system_({.runner = services.runner,
               .executor = services.executor,
               .windows = windows_,
               .pasteboard = services.pasteboard,
               .colors = colors_,
               .restartConfirmation = restartConfirmation_,
               .print = services.print,
               .pathVariable = services.pathVariable})
    , text_(services.selection, services.inserter, services.clock,
            [this](const QString& message) { indicator_.showMessage(message, /*isError=*/true); })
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
