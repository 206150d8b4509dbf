#pragma once

#include "velto/previews/preview_reply.h"
#include "velto/theme/work_screen.h"

#include <QString>

#include <functional>

class QLoggingCategory;

namespace velto {

// Makes the outcome for the file at an absolute path.
using PreviewProvide = std::function<PreviewOutcome(const QString& filePath)>;

// The whole of a previewer program: takes the file from its one argument, makes the reply with `provide`,
// logs the outcome through `category` and shows the reply in a window until it is closed (status 0). A
// missing argument prints the usage (status 2); a missing display or a failed reply logs one line and shows
// no window (status 1). `focusedWindow` tells where the user works, on whose screen the window opens.
int runPreviewer(int argc, char** argv, const QLoggingCategory& category, const PreviewProvide& provide,
                 const WorkScreen::FocusedFrame& focusedWindow);

} // namespace velto
