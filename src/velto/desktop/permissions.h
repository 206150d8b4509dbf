#pragma once

#include <QString>

#include <functional>

namespace velto {

class Microphone;
class SystemSettings;

// The privacy permissions the program asks the user for: microphone access, and the system settings' privacy
// pages where the user grants the others.
class Permissions final {
public:
    Permissions(Microphone& microphone, SystemSettings& settings);

    // Asks the system for microphone access; `completion` receives the answer on the main thread, after this
    // call has returned, whichever thread the system answers on.
    void requestMicrophone(std::function<void(bool granted)> completion);
    // Opens the privacy page that `anchor` names ("Privacy_Microphone", "Privacy_Automation",
    // "Privacy_Accessibility"); nothing happens when the system has no such page.
    void openSettings(const QString& anchor);

private:
    Microphone* microphone_;
    SystemSettings* settings_;
};

} // namespace velto
