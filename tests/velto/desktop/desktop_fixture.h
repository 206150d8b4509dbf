#pragma once

#include "support/fake_focused_application.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_pasteboard.h"
#include "support/manual_scheduler.h"
#include "velto/desktop/clipboard.h"

#include <QSet>

namespace velto::test {

// The pasteboard services on fakes, with one terminal application known.
struct DesktopFakes {
    static inline const QString terminal = QStringLiteral("org.gnome.Terminal");

    FakePasteboard pasteboard;
    FakeKeySynthesizer keys;
    FakeFocusedApplication focus;
    ManualScheduler scheduler;
    Clipboard clipboard{pasteboard, keys, focus, [](const QString& id) { return id == terminal; }};

    // Content the user copied before: two types on one item and a second item.
    static std::vector<PasteboardItem> userContent() {
        return {{{PasteboardType::plainText, "user text"}, {QStringLiteral("public.html"), "<b>user</b>"}},
                {{QStringLiteral("public.png"), QByteArray("\x89PNG", 4)}}};
    }
};

} // namespace velto::test
