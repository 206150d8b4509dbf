#pragma once

#include "support/fake_executor.h"
#include "support/fake_platform.h"
#include "support/fake_process_table.h"
#include "support/manual_scheduler.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"

namespace velto::test {

// The pasteboard services on fakes.
struct DesktopFakes {
    FakePlatform platform;
    FakePasteboard& pasteboard = platform.pasteboard;
    FakeKeySynthesizer& keys = platform.keySynthesizer;
    FakeFocusedApplication& focus = platform.focusedApplication;
    ManualScheduler scheduler;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    FakeExecutor executor{FakeExecutor::Mode::Inline};
    FakeProcessTable processes;
    Clipboard clipboard{pasteboard, keys, focus, processes, executor};

    // Content the user copied before: two types on one item and a second item.
    static std::vector<PasteboardItem> userContent() {
        return {{{PasteboardType::plainText, "user text"}, {QStringLiteral("public.html"), "<b>user</b>"}},
                {{QStringLiteral("public.png"), QByteArray("\x89PNG", 4)}}};
    }
};

// The text services of the focused application on fakes: its selection read, text typed or pasted into it.
struct TextServiceFakes : DesktopFakes {
    Selection selection{focus, clipboard, scheduler};
    TextInserter inserter{clipboard, keys, platform.inputSources, scheduler, platform.accessibilityTrust};
};

} // namespace velto::test
