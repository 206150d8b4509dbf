#pragma once

#include "platform/instance_lock.h"

namespace velto::test {

// A single-instance lock that another agent holds or not, as the test says.
class FakeInstanceLock final : public InstanceLock {
public:
    bool acquire() override {
        ++attempts;
        return !heldElsewhere;
    }

    bool heldElsewhere = false;
    int attempts = 0;
};

} // namespace velto::test
