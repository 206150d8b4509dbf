/*
 * Appends to the inherited ASAN_OPTIONS, where a later duplicate option wins.
 */
#include "support/web_engine_program_options.h"

namespace velto::test {

WebEngineProgramOptions::WebEngineProgramOptions()
    : options_("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":" VELTO_WEB_ENGINE_ASAN_OPTIONS) {
}

} // namespace velto::test
