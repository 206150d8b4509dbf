#pragma once

#include "base/main_queue.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_global_hot_keys.h"
#include "platform/linux/x11/x11_keyboard_layout.h"
#include "support/fake_settings_services.h"
#include "support/openbox.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"
#include "velto/settings/window/application_key_capture.h"

#include <memory>

namespace velto::test {

// What recording a shortcut in a settings window needs for real: openbox on the test's display, a temporary
// home, the real hot keys and key capture on the display, and settings services over them.
struct ShortcutRecordingDesktop {
    Openbox openbox;
    TempHome home;
    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    X11GlobalHotKeys systemHotKeys{display};
    QtMainQueue mainQueue;
    HotKeys hotKeys{systemHotKeys, mainQueue};
    X11KeyboardLayout layout{display};
    ApplicationKeyCapture capture{layout};
    FakeSettingsServices fakes{home.file(".config/com.korvane.velto/defaults.ini"), configFilePath(),
                               {.hotKeys = &hotKeys, .keyCapture = &capture}};
};

} // namespace velto::test
