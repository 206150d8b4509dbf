#pragma once

#include "platform/microphone.h"

#include <vector>

namespace velto::test {

// Microphone access that a test sets. Requests are held until the test answers them with answerAll(),
// on whichever thread it calls that.
class FakeMicrophone final : public Microphone {
public:
    Access access() const override { return status; }
    void requestAccess(std::function<void(bool granted)> answer) override {
        requests.push_back(std::move(answer));
    }
    void answerAll(bool granted) {
        auto waiting = std::move(requests);
        requests.clear();
        for (const auto& answer : waiting)
            answer(granted);
    }

    Access status = Access::NotDetermined;
    std::vector<std::function<void(bool)>> requests;
};

} // namespace velto::test
