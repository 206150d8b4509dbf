#pragma once

#include "velto/cli/command_line.h"
#include "velto/config/config.h"

#include <functional>
#include <optional>

namespace velto {

// `velto config`: where the configuration file is, the default input source and every rule, sorted by key,
// with the configuration that `load` gives. Loading may create the file or report a broken one; the listing
// itself never fails.
ExitStatus printConfigListing(const std::function<Config()>& load);

// `velto config` in `velto` itself, where the file exists or no display could show an input source; else
// nothing, and the desktop library makes the file with the first input source as its default.
std::optional<ExitStatus> listConfigWithoutDesktop(const PreparedArguments& arguments);

} // namespace velto
