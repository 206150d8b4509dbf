#pragma once

namespace velto {

// The desktop's audible signal, as for a key that does nothing. Main thread only.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

} // namespace velto
