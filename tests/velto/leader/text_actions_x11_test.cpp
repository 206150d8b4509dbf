// A text action on a private display, end to end: the selection copied out of a real line edit through the
// clipboard, transformed, and pasted back over it with the user's clipboard content put back afterwards.
#include "velto/leader/text_actions.h"

#include "base/clock.h"
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr int textActionsWaitMs = 10000;

TEST(TextActionsX11Test, SelectedWordsInALineEditBecomeCamelCase) {
    PlatformServices services = createLinuxPlatformServices();
    Pasteboard& pasteboard = *services.pasteboard;
    QtScheduler scheduler;
    ThreadPoolExecutor pasteboardReads;
    const ProcProcessTable processes;
    Clipboard clipboard{pasteboard, *services.keySynthesizer, *services.focusedApplication, processes, pasteboardReads};
    TextInserter inserter{clipboard, *services.keySynthesizer, *services.inputSources, scheduler,
                          *services.accessibilityTrust};
    Selection selection{*services.focusedApplication, clipboard, scheduler};
    const SystemClock clock;
    TextActions actions{selection, inserter, clock,
                        [](const QString& message) { ADD_FAILURE() << message.toStdString(); }};

    pasteboard.write({{{PasteboardType::plainText, "the user's text"}}});
    QLineEdit lineEdit;
    lineEdit.setText(QStringLiteral("hello world-foo"));
    lineEdit.selectAll();
    // As a selection the user makes, the program holds the PRIMARY selection for it.
    QGuiApplication::clipboard()->setText(lineEdit.selectedText(), QClipboard::Selection);
    lineEdit.show();
    lineEdit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&lineEdit, textActionsWaitMs));

    actions.execute(TextAction::toCamelCase);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineEdit.text() == QStringLiteral("helloWorldFoo"); },
                                textActionsWaitMs))
        << lineEdit.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.string() == QStringLiteral("the user's text"); },
                                textActionsWaitMs))
        << pasteboard.string().value_or(QStringLiteral("(nothing)")).toStdString();
}

} // namespace
} // namespace velto
