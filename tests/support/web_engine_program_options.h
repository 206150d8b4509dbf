#pragma once

#include "support/scoped_env.h"

namespace velto::test {

// The sanitizer build's options for a program that loads QtWebEngine, started by a test while the object lives:
// the checks that cannot tell the web engine's own faults from ours are off for it (VELTO_WEB_ENGINE_ASAN_OPTIONS
// in tests/CMakeLists.txt says which and why). A test that also keeps a UserDatabaseHome makes this first.
class WebEngineProgramOptions final {
public:
    WebEngineProgramOptions();

private:
    ScopedEnv options_;
};

} // namespace velto::test
