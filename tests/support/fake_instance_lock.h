#pragma once

#include "platform/instance_lock.h"

namespace velto::test {

// A single-instance lock that another agent holds, or that cannot be set up, as the test says.
class FakeInstanceLock final : public InstanceLock {
public:
    Outcome acquire() override {
        ++attempts;
        return outcome;
    }
    QString failure() const override { return QStringLiteral("the lock file is unusable"); }

    Outcome outcome = Outcome::acquired;
    int attempts = 0;
};

} // namespace velto::test
