#pragma once

#include "platform/process_image.h"

#include <functional>
#include <utility>
#include <vector>

namespace velto::test {

// A process image that records each replacement asked for and fails it with `error`, so the test goes on.
class FakeProcessImage final : public ProcessImage {
public:
    int replace(const QString& path, const QStringList& arguments) override {
        replacements.emplace_back(path, arguments);
        if (onReplace)
            onReplace();
        return error;
    }

    // The error number each replacement fails with.
    int error = 0;
    std::vector<std::pair<QString, QStringList>> replacements;
    // Called at the moment of a replacement (to look at what was flushed or synced by then).
    std::function<void()> onReplace;
};

} // namespace velto::test
