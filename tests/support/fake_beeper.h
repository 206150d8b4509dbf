#pragma once

#include "platform/beeper.h"

namespace velto::test {

// Counts the beeps.
class FakeBeeper final : public Beeper {
public:
    void beep() override { ++beeps; }

    int beeps = 0;
};

} // namespace velto::test
