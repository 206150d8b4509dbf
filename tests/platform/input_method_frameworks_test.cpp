// The input-method frameworks as input sources, each with a private session bus and its own daemon on a
// private display: fcitx5's input methods and IBus's engines listed, selected and read back, a switch made
// in IBus announced and one made in fcitx5 read when asked, and the XKB groups serving while no framework
// runs; another program under a framework's name that answers with other types is a framework that fails.
#include "platform/linux/input_methods/fcitx5_input_sources.h"
#include "platform/linux/input_methods/ibus_input_sources.h"
#include "platform/linux/input_methods/served_input_sources.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "velto/desktop/input_manager.h"

#include "support/expected_messages.h"
#include "support/input_method_frameworks.h"
#include "support/selections.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velto {
namespace {

constexpr int waitMs = 30000;

class InputMethodFrameworks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,de")));
        ASSERT_TRUE(bus.isRunning());
    }

    // fcitx5 with a keyboard layout and pinyin, and an application's input context that has the focus.
    void startFcitx5() {
        fcitx5 = std::make_unique<test::Fcitx5Daemon>(
            QStringList{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")});
        ASSERT_TRUE(fcitx5->waitUntilRunning(bus.connection()));
        context = std::make_unique<test::Fcitx5InputContext>(bus.address(), QStringLiteral("editor"));
        ASSERT_TRUE(context->isCreated());
        ASSERT_TRUE(context->focusIn());
    }

    void startIBus() {
        ibus = std::make_unique<test::IBusTestDaemon>(
            QStringList{QStringLiteral("xkb:us::eng"), QStringLiteral("table:cangjie5")});
        ASSERT_TRUE(ibus->isRunning());
    }

    // With the framework stopped, selections are asked for without waiting for it: one asked for before the
    // last one's answer overtakes it, and the last one fails once its deadline has passed, after which the
    // calls that wait for an answer fail. Once the framework goes on it takes the selections in the order
    // they were asked for, so it ends with the last one, and selections go through again.
    static void expectStoppedFrameworkTakesTheLastSelection(InputSources& sources, const QString& first,
                                                            const QString& last,
                                                            const std::function<void()>& pause,
                                                            const std::function<void()>& resume) {
        InputManager manager(sources);
        const test::ExpectMessages warning({QStringLiteral("did not answer in time")});
        pause();
        std::optional<SelectionResult> firstResult;
        std::optional<SelectionResult> lastResult;
        manager.select(first, [&](SelectionResult result) { firstResult = result; });
        EXPECT_FALSE(firstResult);
        manager.select(last, [&](SelectionResult result) { lastResult = result; });
        EXPECT_EQ(firstResult, SelectionResult::overtaken);
        EXPECT_FALSE(lastResult);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lastResult.has_value(); }, waitMs));
        EXPECT_EQ(lastResult, SelectionResult::failed);
        EXPECT_FALSE(sources.currentSourceId());
        EXPECT_TRUE(sources.enabledSources().empty());

        resume();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sources.currentSourceId() == last; }, waitMs));
        EXPECT_EQ(test::selectAndWait(manager, first), SelectionResult::selected);
        EXPECT_EQ(sources.currentSourceId(), first);
    }

    // Whether the current source composes is answered at once from what the framework last told: its answer
    // to a selection, a switch made with its own tool once read again or announced, and the last one known
    // while the framework does not answer.
    static void expectComposingAnsweredWithoutWaiting(InputSources& sources, const QString& layout,
                                                      const QString& method,
                                                      const std::function<bool(const QString&)>& switchTo,
                                                      const std::function<void()>& pause,
                                                      const std::function<void()>& resume) {
        InputManager manager(sources);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sources.currentSourceComposes(); }, waitMs));
        ASSERT_EQ(test::selectAndWait(manager, method), SelectionResult::selected);
        EXPECT_TRUE(sources.currentSourceComposes());
        ASSERT_EQ(test::selectAndWait(manager, layout), SelectionResult::selected);
        EXPECT_FALSE(sources.currentSourceComposes());

        ASSERT_TRUE(switchTo(method));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sources.currentSourceComposes(); }, waitMs));
        const test::ExpectMessages warning({QStringLiteral("did not answer in time")});
        pause();
        EXPECT_TRUE(sources.currentSourceComposes());
        EXPECT_TRUE(sources.currentSourceComposes());
        resume();
        ASSERT_TRUE(switchTo(layout));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sources.currentSourceComposes(); }, waitMs));
    }

    std::unique_ptr<ServedInputSources> served(ServedInputSources::Follow follow) {
        return std::make_unique<ServedInputSources>(
            std::make_unique<XkbInputSources>(std::make_shared<X11Display>()), bus.connection(), follow);
    }

    test::TempHome home;
    test::XvfbDisplay xvfb;
    test::PrivateSessionBus bus{home.path()};
    std::unique_ptr<test::Fcitx5Daemon> fcitx5;
    std::unique_ptr<test::Fcitx5InputContext> context;
    std::unique_ptr<test::IBusTestDaemon> ibus;
};

TEST_F(InputMethodFrameworks, Fcitx5InputMethodsAreListedSelectedAndTheirSwitchesAnnounced) {
    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    Fcitx5InputSources sources(bus.connection());
    ASSERT_TRUE(sources.isRunning());
    InputManager manager(sources);
    EXPECT_EQ(manager.listAllSources(),
              (std::vector<ListedInputSource>{
                  {QStringLiteral("fcitx5:keyboard-us"), QStringLiteral("Keyboard - English (US)")},
                  {QStringLiteral("fcitx5:pinyin"), QStringLiteral("Pinyin")}}));
    EXPECT_EQ(manager.selectableSources(), manager.listAllSources());
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:keyboard-us"));

    // What the listener reads after each notice.
    QString seen;
    const Subscription subscription =
        sources.onCurrentSourceChanged([&] { seen = sources.currentSourceId().value_or(QString()); });
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:pinyin")), SelectionResult::selected);
    EXPECT_EQ(test::runFrameworkTool(QStringLiteral("fcitx5-remote"), {QStringLiteral("-n")}), "pinyin\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "fcitx5:pinyin"; }, waitMs));
    // The stored macOS and XKB identifiers of the US layout select fcitx5's US keyboard.
    for (const char* id : {"com.apple.keylayout.ABC", "xkb:us"}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:pinyin")), SelectionResult::selected);
        ASSERT_EQ(test::selectAndWait(manager, QString::fromLatin1(id)), SelectionResult::selected);
        EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:keyboard-us"));
    }
    // An input method that is not in the group, and one named by another framework, are refused.
    EXPECT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:keyboard-de")), SelectionResult::failed);
    InputSource foreign;
    foreign.id = QStringLiteral("ibus:pinyin");
    EXPECT_EQ(test::selectAndWait(sources, foreign), SelectionResult::failed);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:keyboard-us"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "fcitx5:keyboard-us"; }, waitMs));

    // A switch made with fcitx5's own tool, which fcitx5 announces to nobody, is read when it is asked for.
    ASSERT_TRUE(test::runFrameworkTool(QStringLiteral("fcitx5-remote"),
                                       {QStringLiteral("-s"), QStringLiteral("pinyin")}));
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:pinyin"));
}

// A window's toolkit tells fcitx5 that its input context has the focus only after the window got it, so a
// selection made for a newly focused application may reach fcitx5 while the previous application's context
// is still the last one that had the focus.
TEST_F(InputMethodFrameworks, AFcitx5SelectionReachesTheContextThatTakesTheFocusAfterIt) {
    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    const test::Fcitx5InputContext terminal(bus.address(), QStringLiteral("xterm"));
    ASSERT_TRUE(terminal.isCreated());
    Fcitx5InputSources sources(bus.connection());
    InputManager manager(sources);
    const auto current = [] {
        return test::runFrameworkTool(QStringLiteral("fcitx5-remote"), {QStringLiteral("-n")});
    };

    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:pinyin")), SelectionResult::selected);
    ASSERT_TRUE(context->focusOut());
    ASSERT_TRUE(terminal.focusIn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return current() == "pinyin\n"; }, waitMs));
}

// A selection that reaches no context (none had the focus yet, or the one that takes it read its own input
// method before the selection came) goes to the first context that takes the focus within the settling time,
// and is told once that context has it.
TEST_F(InputMethodFrameworks, AFcitx5SelectionThatNoContextTookGoesToTheFirstThatTakesTheFocus) {
    fcitx5 = std::make_unique<test::Fcitx5Daemon>(
        QStringList{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")});
    ASSERT_TRUE(fcitx5->waitUntilRunning(bus.connection()));
    Fcitx5InputSources sources(bus.connection());
    InputManager manager(sources);

    std::optional<SelectionResult> result;
    manager.select(QStringLiteral("fcitx5:pinyin"), [&](SelectionResult answer) { result = answer; });
    // Asked on the same connection, so answered after the selection: it reached no context.
    EXPECT_NE(sources.currentSourceId(), QStringLiteral("fcitx5:pinyin"));
    const test::Fcitx5InputContext terminal(bus.address(), QStringLiteral("xterm"));
    ASSERT_TRUE(terminal.focusIn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, waitMs));
    EXPECT_EQ(result, SelectionResult::selected);
    EXPECT_EQ(test::runFrameworkTool(QStringLiteral("fcitx5-remote"), {QStringLiteral("-n")}), "pinyin\n");
}

// For keys about to be typed fcitx5's input method is read afresh, as a switch made with its own tool is told
// to nobody; once fcitx5 left a reading unanswered, the input method counts as one that composes at once.
TEST_F(InputMethodFrameworks, Fcitx5IsReadAfreshForKeysAboutToBeTyped) {
    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    Fcitx5InputSources sources(bus.connection());
    InputManager manager(sources);
    std::optional<bool> composes;
    const auto read = [&] {
        composes.reset();
        sources.readCurrentSourceComposes([&](bool answer) { composes = answer; });
    };
    const auto switchTo = [](const char* inputMethod) {
        return test::runFrameworkTool(QStringLiteral("fcitx5-remote"),
                                      {QStringLiteral("-s"), QString::fromLatin1(inputMethod)})
            .has_value();
    };
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:keyboard-us")), SelectionResult::selected);
    for (const auto& [inputMethod, composing] :
         {std::pair{"pinyin", true}, std::pair{"keyboard-us", false}}) {
        SCOPED_TRACE(inputMethod);
        ASSERT_TRUE(switchTo(inputMethod));
        read();
        EXPECT_TRUE(QTest::qWaitFor([&] { return composes.has_value(); }, waitMs));
        EXPECT_EQ(composes, composing);
    }

    const test::ExpectMessages warning({QStringLiteral("did not answer in time")});
    fcitx5->pause();
    read();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composes.has_value(); }, waitMs));
    EXPECT_EQ(composes, true);
    read();
    EXPECT_EQ(composes, true);
    fcitx5->resume();
}

TEST_F(InputMethodFrameworks, AStoppedFcitx5IsNotWaitedForAndEndsWithTheLastSelection) {
    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    Fcitx5InputSources sources(bus.connection());
    expectStoppedFrameworkTakesTheLastSelection(
        sources, QStringLiteral("fcitx5:pinyin"), QStringLiteral("fcitx5:keyboard-us"),
        [&] { fcitx5->pause(); }, [&] { fcitx5->resume(); });
}

TEST_F(InputMethodFrameworks, AStoppedFcitx5IsNotWaitedForToTellWhetherItsInputMethodComposes) {
    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    Fcitx5InputSources sources(bus.connection());
    expectComposingAnsweredWithoutWaiting(
        sources, QStringLiteral("fcitx5:keyboard-us"), QStringLiteral("fcitx5:pinyin"),
        [](const QString& id) {
            return test::runFrameworkTool(QStringLiteral("fcitx5-remote"),
                                          {QStringLiteral("-s"), id.mid(Fcitx5InputSources::idPrefix.size())})
                .has_value();
        },
        [&] { fcitx5->pause(); }, [&] { fcitx5->resume(); });
}

TEST_F(InputMethodFrameworks, IBusEnginesAreListedSelectedAndTheirSwitchesAnnounced) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    const std::optional<IBusDaemon> daemon = runningIBusDaemon();
    ASSERT_TRUE(daemon);
    IBusInputSources sources(daemon->address);
    ASSERT_TRUE(sources.isConnected());
    InputManager manager(sources);
    EXPECT_EQ(manager.listAllSources(),
              (std::vector<ListedInputSource>{
                  {QStringLiteral("ibus:xkb:us::eng"), QStringLiteral("English (US)")},
                  {QStringLiteral("ibus:table:cangjie5"), QStringLiteral("CangJie5")}}));

    QString seen;
    const Subscription subscription =
        sources.onCurrentSourceChanged([&] { seen = sources.currentSourceId().value_or(QString()); });
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("ibus:table:cangjie5")), SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("ibus:table:cangjie5"));
    EXPECT_EQ(test::runFrameworkTool(QStringLiteral("ibus"), {QStringLiteral("engine")}), "table:cangjie5\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "ibus:table:cangjie5"; }, waitMs));
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("com.apple.keylayout.US")),
              SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("ibus:xkb:us::eng"));
    EXPECT_EQ(test::selectAndWait(manager, QStringLiteral("ibus:table:nonexistent")),
              SelectionResult::failed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "ibus:xkb:us::eng"; }, waitMs));

    // A switch made with IBus's own tool reaches the listener.
    ASSERT_TRUE(test::runFrameworkTool(QStringLiteral("ibus"),
                                       {QStringLiteral("engine"), QStringLiteral("table:cangjie5")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "ibus:table:cangjie5"; }, waitMs));
}

// An IBus engine selected, and the XKB layout the keys type in then.
struct EngineAndLayout {
    const char* engine;
    const char* layout;
};

// IBus changes no keymap: an engine selected is the layout the keys type in once its selection is done, its
// own layout for a keyboard engine, the session's for an input method that types with the default one, also
// after a restart of IBus that left another layout loaded.
TEST_F(InputMethodFrameworks, AnIBusEngineSelectedTypesInItsLayoutOnceTheSelectionIsDone) {
    const auto display = std::make_shared<X11Display>();
    XkbInputSources keymap(display);
    const QStringList engines{QStringLiteral("xkb:us::eng"), QStringLiteral("xkb:ru::rus"),
                              QStringLiteral("table:cangjie5")};
    const EngineAndLayout selections[] = {
        {"ibus:xkb:ru::rus", "xkb:ru"},
        {"ibus:xkb:us::eng", "xkb:us"},
        {"ibus:xkb:ru::rus", "xkb:ru"},
        {"ibus:table:cangjie5", "xkb:us"},
    };
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "restarted" : "first start");
        ibus = std::make_unique<test::IBusTestDaemon>(engines);
        ASSERT_TRUE(ibus->isRunning());
        if (restarted) {
            ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("ru")));
        }
        IBusInputSources sources(runningIBusDaemon().value_or(IBusDaemon{}).address,
                                 frameworkLayoutLoader(display));
        InputManager manager(sources);
        for (const auto& selection : selections) {
            SCOPED_TRACE(selection.engine);
            ASSERT_EQ(test::selectAndWait(manager, QString::fromLatin1(selection.engine)),
                      SelectionResult::selected);
            EXPECT_EQ(keymap.currentSourceId(), QString::fromLatin1(selection.layout));
        }
        ibus.reset();
    }
}

// A switch asked for the moment IBus restarts takes effect once the new daemon can serve it, while the
// configuration service it starts, kept across the restart as a desktop's is, does not answer yet: the keys
// type in the engine's layout, and the engines the user enabled are listed again once the service answers.
TEST_F(InputMethodFrameworks, AnIBusSwitchRightAfterARestartOfIBusTakesEffect) {
    const QStringList engines{QStringLiteral("xkb:us::eng"), QStringLiteral("xkb:ru::rus")};
    ibus = std::make_unique<test::IBusTestDaemon>(engines, test::IBusTestDaemon::Configuration::keptStartingLate);
    ASSERT_TRUE(ibus->isRunning());
    const auto display = std::make_shared<X11Display>();
    XkbInputSources keymap(display);
    ServedInputSources sources(std::make_unique<XkbInputSources>(display), bus.connection(),
                               ServedInputSources::Follow::frameworks, frameworkLayoutLoader(display));
    InputManager manager(sources);
    manager.followSourceListChanges();
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("ibus:xkb:us::eng")), SelectionResult::selected);
    const EngineAndLayout selections[] = {
        {"ibus:xkb:ru::rus", "xkb:ru"},
        {"ibus:xkb:us::eng", "xkb:us"},
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.engine);
        ASSERT_TRUE(ibus->restart());
        EXPECT_EQ(test::selectAndWait(manager, QString::fromLatin1(selection.engine)), SelectionResult::selected);
        EXPECT_EQ(keymap.currentSourceId(), QString::fromLatin1(selection.layout));
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager.listAllSources().size() == 2; }, waitMs));
        EXPECT_EQ(sources.serviceName(), "IBus");
    }
}

TEST_F(InputMethodFrameworks, AStoppedIBusIsNotWaitedForAndEndsWithTheLastSelection) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    IBusInputSources sources(runningIBusDaemon().value_or(IBusDaemon{}).address);
    ASSERT_TRUE(sources.isConnected());
    expectStoppedFrameworkTakesTheLastSelection(
        sources, QStringLiteral("ibus:table:cangjie5"), QStringLiteral("ibus:xkb:us::eng"),
        [&] { ibus->pause(); }, [&] { ibus->resume(); });
}

TEST_F(InputMethodFrameworks, AStoppedIBusIsNotWaitedForToTellWhetherItsEngineComposes) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    IBusInputSources sources(runningIBusDaemon().value_or(IBusDaemon{}).address);
    ASSERT_TRUE(sources.isConnected());
    expectComposingAnsweredWithoutWaiting(
        sources, QStringLiteral("ibus:xkb:us::eng"), QStringLiteral("ibus:table:cangjie5"),
        [](const QString& id) {
            return test::runFrameworkTool(QStringLiteral("ibus"), {QStringLiteral("engine"),
                                                                   id.mid(IBusInputSources::idPrefix.size())})
                .has_value();
        },
        [&] { ibus->pause(); }, [&] { ibus->resume(); });
}

TEST_F(InputMethodFrameworks, TheXkbGroupsServeUntilAFrameworkStartsAndAgainOnceItExits) {
    const std::unique_ptr<ServedInputSources> sources = served(ServedInputSources::Follow::frameworks);
    InputManager manager(*sources);
    int notices = 0;
    const Subscription subscription = sources->onCurrentSourceChanged([&] { ++notices; });
    EXPECT_EQ(sources->serviceName(), "XKB");
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("xkb:us"));
    // Cached while the groups serve.
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("com.apple.keylayout.ABC")),
              SelectionResult::selected);

    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sources->serviceName() == "fcitx5"; }, waitMs));
    EXPECT_GE(notices, 1);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:keyboard-us"));
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:pinyin")), SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:pinyin"));
    // The id cached for the groups selects fcitx5's keyboard of the same layout.
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("com.apple.keylayout.ABC")),
              SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("fcitx5:keyboard-us"));

    fcitx5->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sources->serviceName() == "XKB"; }, waitMs));
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("xkb:us"));
    EXPECT_EQ(test::selectAndWait(manager, QStringLiteral("fcitx5:pinyin")), SelectionResult::failed);
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("xkb:de")), SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("xkb:de"));

    ASSERT_NO_FATAL_FAILURE(startIBus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sources->serviceName() == "IBus"; }, waitMs));
    ASSERT_EQ(test::selectAndWait(manager, QStringLiteral("ibus:table:cangjie5")), SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("ibus:table:cangjie5"));
    const int before = notices;
    ibus->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sources->serviceName() == "XKB"; }, waitMs));
    EXPECT_GT(notices, before);
}

TEST_F(InputMethodFrameworks, ARunningFrameworkServesFromTheStartAndACommandChoosesOnce) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    EXPECT_EQ(served(ServedInputSources::Follow::once)->serviceName(), "IBus");
    ASSERT_NO_FATAL_FAILURE(startFcitx5());
    const std::unique_ptr<ServedInputSources> sources = served(ServedInputSources::Follow::once);
    EXPECT_EQ(sources->serviceName(), "fcitx5");
    EXPECT_EQ(sources->currentSourceId(), QStringLiteral("fcitx5:keyboard-us"));
}

// What programs under a framework's names answer, and what the framework then serves.
struct WrongAnswer {
    const char* name;
    std::vector<std::pair<QString, test::ScriptedBusService::Answers>> services;
    // The method whose answer is of a wrong type.
    const char* method;
    QStringList listed;
    std::optional<QString> current;
};

TEST(InputMethodFrameworkAnswers, AnAnswerOfAnotherTypeIsAFailedCallSaidOnce) {
    const QVariant integers = QVariant::fromValue(QList<int>{1, 2, 3});
    const QVariant pairs = test::ScriptedBusService::textPairs(
        {{QStringLiteral("keyboard-us"), QString()}, {QStringLiteral("pinyin"), QString()}});
    const QString fcitx5 = Fcitx5InputSources::busName();
    const QString ibus = QStringLiteral("org.freedesktop.IBus");
    // IBus's configuration names the engines the user enabled.
    const std::pair<QString, test::ScriptedBusService::Answers> ibusConfig{
        QStringLiteral("org.freedesktop.IBus.Config"),
        {{"GetValue", {QVariant::fromValue(QDBusVariant(QStringList{QStringLiteral("pinyin")}))}}}};
    const WrongAnswer cases[] = {
        {"fcitx5's input methods as integers",
         {{fcitx5,
           {{"CurrentInputMethodGroup", {QStringLiteral("Default")}},
            {"InputMethodGroupInfo", {QStringLiteral("us"), pairs}},
            {"AvailableInputMethods", {integers}},
            {"CurrentInputMethod", {QStringLiteral("pinyin")}}}}},
         "AvailableInputMethods",
         {QStringLiteral("fcitx5:keyboard-us"), QStringLiteral("fcitx5:pinyin")},
         QStringLiteral("fcitx5:pinyin")},
        {"fcitx5's group as integers",
         {{fcitx5,
           {{"CurrentInputMethodGroup", {QStringLiteral("Default")}},
            {"InputMethodGroupInfo", {QStringLiteral("us"), integers}},
            {"CurrentInputMethod", {integers}}}}},
         "InputMethodGroupInfo",
         {},
         std::nullopt},
        {"fcitx5's group name as a number",
         {{fcitx5,
           {{"CurrentInputMethodGroup", {7}}, {"CurrentInputMethod", {QStringLiteral("pinyin"), 1}}}}},
         "CurrentInputMethodGroup",
         {},
         std::nullopt},
        {"IBus's engines as integers",
         {ibusConfig,
          {ibus,
           {{"GetEnginesByNames", {integers}}, {"Get", {QVariant::fromValue(QDBusVariant(integers))}}}}},
         "GetEnginesByNames",
         {},
         std::nullopt},
        {"IBus's engines as structures of texts",
         {ibusConfig, {ibus, {{"GetEnginesByNames", {pairs}}, {"Get", {pairs}}}}},
         "GetEnginesByNames",
         {},
         std::nullopt},
    };
    for (const WrongAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        test::PrivateSessionBus bus{home.path()};
        ASSERT_TRUE(bus.isRunning());
        std::vector<std::unique_ptr<test::ScriptedBusService>> services;
        for (const auto& [name, answers] : c.services) {
            services.push_back(std::make_unique<test::ScriptedBusService>(bus.address(), name, answers));
            ASSERT_TRUE(services.back()->isRegistered());
        }
        const test::ExpectMessages warning({QStringLiteral("instead of")});
        const test::MessageCount said(QString::fromLatin1(c.method) + QStringLiteral(" with the type"));
        std::unique_ptr<InputSources> sources;
        if (c.services.back().first == fcitx5)
            sources = std::make_unique<Fcitx5InputSources>(bus.connection());
        else
            sources = std::make_unique<IBusInputSources>(bus.address());
        for (int time = 0; time < 2; ++time) {
            QStringList listed;
            for (const InputSource& source : sources->enabledSources())
                listed << source.id;
            EXPECT_EQ(listed, c.listed);
            EXPECT_EQ(sources->currentSourceId(), c.current);
        }
        EXPECT_EQ(said.count(), 1);
    }
}

// An IBus engine's description as the daemon sends it for a property: a structure whose first field names its
// type, the second holds attachments, the third the engine's name, with the long name and the rest after.
QVariant ibusEngineProperty(const QString& name) {
    QDBusArgument description;
    description.beginStructure();
    description << QStringLiteral("IBusEngineDesc") << QVariantMap() << name << name;
    for (int field = 4; field < 18; ++field)
        description << QString();
    description.endStructure();
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(description)));
}

// The daemon answers SetGlobalEngine with nothing; a selection answered otherwise (by another program under
// IBus's name) selected nothing.
TEST(InputMethodFrameworkAnswers, AnIBusSelectionCountsOnlyOnTheAnswerOfItsType) {
    const struct {
        const char* name;
        QVariantList answer;
        SelectionResult result;
    } cases[] = {
        {"nothing", {}, SelectionResult::selected},
        {"a number and bytes", {7, QByteArray("engine")}, SelectionResult::failed},
        {"the engine's name", {QStringLiteral("pinyin")}, SelectionResult::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        test::PrivateSessionBus bus{home.path()};
        ASSERT_TRUE(bus.isRunning());
        const test::ScriptedBusService ibus(
            bus.address(), QStringLiteral("org.freedesktop.IBus"),
            {{"SetGlobalEngine", c.answer}, {"Get", {ibusEngineProperty(QStringLiteral("pinyin"))}}});
        ASSERT_TRUE(ibus.isRegistered());
        const test::ExpectMessages warning(
            c.result == SelectionResult::failed ? QStringList{QStringLiteral("instead of")} : QStringList{});
        IBusInputSources sources(bus.address());
        InputSource pinyin;
        pinyin.id = QStringLiteral("ibus:pinyin");
        EXPECT_EQ(test::selectAndWait(sources, pinyin), c.result);
    }
}

} // namespace
} // namespace velto
