#pragma once

#include <QLoggingCategory>

namespace velto {

// Which system serves the input sources, and a framework that stops or starts answering.
Q_DECLARE_LOGGING_CATEGORY(lcInputSources)

} // namespace velto
