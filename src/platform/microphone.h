#pragma once

#include <functional>

namespace velto {

// Access to audio capture as the system grants it.
class Microphone {
public:
    enum class Access { NotDetermined, Granted, Denied, Restricted };

    virtual ~Microphone() = default;
    virtual Access access() const = 0;
    // Asks the system for capture access. `answer` receives true when access was granted; it may run on
    // any thread, or before this call returns.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
};

} // namespace velto
