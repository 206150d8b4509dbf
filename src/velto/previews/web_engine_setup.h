#pragma once

namespace velto {

// Makes ready what QtWebEngine takes only before its first profile exists: the preview schemes, the sandbox
// setting (allowWebEngineAsRoot) and the exposure of pages to screen readers. Call once per process, before
// the first web view.
void prepareWebEngine();

} // namespace velto
