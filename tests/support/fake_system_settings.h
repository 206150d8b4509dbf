#pragma once

#include "platform/system_settings.h"

#include <QUrl>

#include <vector>

namespace velto::test {

// A settings application that records the pages it was asked to open.
class FakeSystemSettings final : public SystemSettings {
public:
    bool open(const QUrl& page) override {
        opened.push_back(page);
        return available;
    }

    bool available = true;
    std::vector<QUrl> opened;
};

} // namespace velto::test
