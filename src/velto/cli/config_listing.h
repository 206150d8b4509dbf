#pragma once

#include "velto/cli/command_line.h"

namespace velto {

// `velto config`: where the configuration file is, the default input source and every rule, sorted by key.
// Loading may create the file or report a broken one; the listing itself never fails.
ExitStatus printConfigListing(const PreparedArguments& arguments);

} // namespace velto
