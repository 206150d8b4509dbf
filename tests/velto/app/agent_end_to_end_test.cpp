// The built program end to end: `velto run` on a private X display with the layouts us and de, a private
// tmux server with the shipped hooks sourced and the built `velto-notify` on PATH, a window of a terminal
// class made active as a window manager would, and the layout following the program of the focused pane;
// under a window manager, the tmux panel shown and hidden by its hot key, leader mode's keys snapping the
// focused window, a pinned leader menu taking a new look from the file, and SIGTERM ending the agent.
#include "platform/linux/file_instance_lock.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "velto/config/config_file.h"
#include "velto/multiplexers/multiplexer.h"

#include "support/agent_process.h"
#include "support/child_process.h"
#include "support/clipboard_owner.h"
#include "support/openbox.h"
#include "support/run_velto.h"
#include "support/temp_home.h"
#include "support/tmux_server.h"
#include "support/web_engine_program_options.h"
#include "support/x11_client_window.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"
#include "support/xvfb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

// Xlib defines None, which Google Test also uses as a name: Google Test comes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velto {
namespace {

constexpr int waitMs = 30000;
// A leader time-out that cannot end leader mode while a test waits for what the mode shows.
constexpr qint64 longerThanTheTestMs = 3600000;
// The key engine's first context, which no window is active to name, ends the start-up.
const QString firstContext = QStringLiteral("[CONTEXT] bundleId='', command='nil', isContextActive=false");

// A top-level window that claims to be a terminal (WM_CLASS "xterm", "XTerm"), or another application's
// window by the WM_CLASS given, run by process `pid`, on a connection of its own.
class TerminalWindow final {
public:
    explicit TerminalWindow(qint64 pid = QCoreApplication::applicationPid(), QByteArray instance = "xterm",
                            QByteArray className = "XTerm") {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XClassHint hint{instance.data(), className.data()};
        XSetClassHint(display_, window_, &hint);
        const long property = static_cast<long>(pid);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&property), 1);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~TerminalWindow() {
        if (display_)
            XCloseDisplay(display_);
    }
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // Announces the window as the active one, as a window manager does.
    void activate() const {
        const long window = static_cast<long>(window_);
        XChangeProperty(display_, DefaultRootWindow(display_),
                        XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(display_, False);
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

class AgentEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,de")));
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(server.tmux({"source-file", QStringLiteral(VELTO_SOURCE_DIR "/hooks/velto.tmux")}));
        client = server.attachClient();
        ASSERT_GE(client, 0);
        // The client's terminal reports that it has the keyboard focus.
        server.typeIntoClient(client, "\x1b[I");
        ASSERT_TRUE(server.waitFor([&] {
            return server.tmux({"list-clients", "-F", "#{client_flags}"}).value_or("").contains("focused");
        }));

        config.defaultInputSource = "xkb:us";
        config.rules = {{"xterm", "xkb:de"}};
        config.commandRules = {{"xterm", {{"sleep", "xkb:us"}}}};
        config.integrations.tmux.enabled = true;
        home.write(".config/velto/config.json", encodeConfig(config));
    }

    std::optional<QString> currentLayout() { return layouts.currentSourceId(); }

    // Waits for the terminal's layout, selected as the window becomes active, and then for the agent's look
    // at its pane, which finds `program` there; the layout stays, as the program has no rule of its own.
    static bool waitForPaneOfTerminal(test::AgentProcess& agent, const QString& program) {
        const QString context = "[CONTEXT] bundleId='xterm', command='" + program + "'";
        return agent.waitForLine("xterm -> xkb:de") &&
               QTest::qWaitFor(
                   [&] {
                       return std::ranges::any_of(
                           agent.lines(), [&](const QString& line) { return line.startsWith(context); });
                   },
                   waitMs);
    }

    // A second pane, not selected, once `sleep` runs in it (in the window `target` names, else tmux's
    // current one); empty when tmux refused it.
    QString splitSleepingPane(const QString& target = {}) {
        QStringList split{"split-window", "-d", "-P", "-F", "#{pane_id}"};
        if (!target.isEmpty())
            split << "-t" << target;
        const QString pane = server.tmux(split << "exec sleep 1000").value_or("").trimmed();
        if (pane.isEmpty() ||
            !server.waitFor([&] { return server.value(pane, "#{pane_current_command}") == "sleep"; }))
            return {};
        return pane;
    }

    // What the agent starts with, as SetUp writes it.
    Config config;
    test::TempHome home;
    // The hooks that the tmux server runs find the built poster first.
    test::ScopedEnv path{"PATH", QByteArray(VELTO_BUILD_DIR) + ':' + qgetenv("PATH")};
    test::XvfbDisplay xvfb;
    test::TmuxServer server;
    int client = -1;
    XkbInputSources layouts{std::make_shared<X11Display>()};
};

TEST_F(AgentEndToEnd, LayoutFollowsTheActiveTerminalAndTheProgramOfItsFocusedPane) {
    const TerminalWindow terminal;
    ASSERT_TRUE(terminal.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine(firstContext)) << agent.lines().join('\n').toStdString();
    // These lines, in this order, each once; the key engine reports its own start when it is ready, before
    // or after them.
    const QStringList startUp{"Velto daemon started.", "Default input source : xkb:us",
                              "Config file location : " + home.file(".config/velto/config.json"),
                              "tmux integration     : " +
                                  locateBinary(MultiplexerKind::tmux, std::nullopt).value_or(""),
                              "Focus watcher        : observing xterm", firstContext};
    QStringList startUpSeen;
    std::ranges::copy_if(agent.lines(), std::back_inserter(startUpSeen),
                         [&](const QString& line) { return startUp.contains(line); });
    EXPECT_EQ(startUpSeen, startUp) << agent.lines().join('\n').toStdString();

    terminal.activate();
    EXPECT_TRUE(waitForPaneOfTerminal(agent, "sh")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));

    const QString pane = splitSleepingPane();
    ASSERT_FALSE(pane.isEmpty());
    // No signal by hand: the hook of the pane change posts it.
    ASSERT_TRUE(server.tmux({"select-pane", "-t", pane}));
    EXPECT_TRUE(agent.waitForLine("xterm tmux:sleep -> xkb:us")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:us"; }, waitMs));

    const QString clientName = server.tmux({"list-clients", "-F", "#{client_name}"}).value_or("").trimmed();
    const test::VeltoRun current = test::runVelto({"current"});
    EXPECT_EQ(current.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(current.out), "Frontmost App          : XTerm (xterm)\n"
                                              "Current Input Source   : xkb:us\n"
                                              "Input Sources Served By: XKB\n"
                                              "tmux focused pane      : sleep [session main, client " +
                                                  clientName + ", " + pane + "] -> xkb:us\n");

    const test::VeltoRun second = test::runVelto({"run"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "Velto is already running.\n");
    const test::VeltoRun settings = test::runVelto({"settings"});
    EXPECT_EQ(settings.exitCode, 0);
    EXPECT_EQ(settings.out, "Velto is already running; opened its settings.\n");
    EXPECT_TRUE(agent.isRunning());
}

// tmux may answer late on a busy machine: the keys typed into a terminal that has just become active come in
// its application's layout meanwhile, and the pane's program changes it once tmux has answered.
TEST_F(AgentEndToEnd, AnActivatedTerminalGetsItsLayoutBeforeTmuxAnswers) {
    // Each tmux command of the agent waits until the test lets one through.
    const QString gate = home.file("tmux-gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const int gateFd = ::open(QFile::encodeName(gate).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(gateFd, 0);
    home.write("bin/tmux", "#!/bin/sh\nread pass < '" + QFile::encodeName(gate) + "'\nexec tmux \"$@\"\n");
    QFile::setPermissions(home.file("bin/tmux"), QFile::ReadOwner | QFile::ExeOwner);
    config.integrations.tmux.binary = home.file("bin/tmux");
    home.write(".config/velto/config.json", encodeConfig(config));
    const QString pane = splitSleepingPane();
    ASSERT_FALSE(pane.isEmpty());
    ASSERT_TRUE(server.tmux({"select-pane", "-t", pane}));

    const TerminalWindow terminal;
    ASSERT_TRUE(terminal.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Focus watcher        : observing xterm"))
        << agent.lines().join('\n').toStdString();
    terminal.activate();
    EXPECT_TRUE(agent.waitForLine("xterm -> xkb:de")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));

    // tmux answers, for this look and for the one a signal asks for, in case the first outlasted the time
    // a tmux command is given.
    const QByteArray passes(64, '\n');
    ASSERT_EQ(::write(gateFd, passes.constData(), static_cast<size_t>(passes.size())), passes.size());
    QProcess::execute(QStringLiteral(VELTO_BUILD_DIR "/velto-notify"),
                      {QStringLiteral("com.korvane.velto.tmux")});
    EXPECT_TRUE(agent.waitForLine("xterm tmux:sleep -> xkb:us")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:us"; }, waitMs));
    ::close(gateFd);
}

// Inside a pane of a server with a socket of its own (`tmux -L`), TMUX names that server; the agent started
// there sees the same server as from anywhere else, and so does `velto current`.
TEST_F(AgentEndToEnd, AnAgentStartedInAPaneOfAnotherServerFollowsTheDefaultServer) {
    struct OtherServer {
        ~OtherServer() { QProcess::execute("tmux", {"-L", "velto-other", "kill-server"}); }
    } other;
    const QString paneEnvironment = server.folder() + "/pane-environment";
    ASSERT_EQ(QProcess::execute("tmux", {"-L", "velto-other", "-f", "/dev/null", "new-session", "-d", "-s", "host",
                                         "printenv TMUX TMUX_PANE > '" + paneEnvironment + "'; exec sleep 1000"}),
              0);
    QStringList values;
    ASSERT_TRUE(server.waitFor([&] {
        QFile file(paneEnvironment);
        values = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                                : QStringList{};
        return values.size() == 2;
    }));
    ASSERT_TRUE(values[0].contains("velto-other")) << values[0].toStdString();
    // The agent is started with the pane's environment, as from a shell in it.
    const test::ScopedEnv inPane("TMUX", values[0].toUtf8());
    const test::ScopedEnv paneId("TMUX_PANE", values[1].toUtf8());

    const TerminalWindow terminal;
    ASSERT_TRUE(terminal.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine(firstContext)) << agent.lines().join('\n').toStdString();
    terminal.activate();
    EXPECT_TRUE(waitForPaneOfTerminal(agent, "sh")) << agent.lines().join('\n').toStdString();
    const QString pane = splitSleepingPane("main:");
    ASSERT_FALSE(pane.isEmpty());
    ASSERT_TRUE(server.tmux({"select-pane", "-t", pane}));
    EXPECT_TRUE(agent.waitForLine("xterm tmux:sleep -> xkb:us")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:us"; }, waitMs));

    const test::VeltoRun current = test::runVelto({"current"});
    EXPECT_TRUE(QString::fromUtf8(current.out).contains("tmux focused pane      : sleep [session main, "))
        << current.out.toStdString();
}

// A second session of the same server attached inside the focused pane is what that pane shows: its pane's
// program decides, two levels down.
TEST_F(AgentEndToEnd, ThePaneOfASessionNestedInTheFocusedPaneDecides) {
    const TerminalWindow terminal;
    ASSERT_TRUE(terminal.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine(firstContext)) << agent.lines().join('\n').toStdString();
    terminal.activate();
    ASSERT_TRUE(waitForPaneOfTerminal(agent, "sh")) << agent.lines().join('\n').toStdString();

    // The inner session's shell runs before the pane shows it: a pane that tmux is still starting runs the
    // server's own copy ("tmux") until its program takes over, which is no nested client.
    ASSERT_TRUE(server.tmux({"new-session", "-d", "-s", "inner"}));
    ASSERT_TRUE(server.waitFor([&] { return server.value("inner:", "#{pane_current_command}") == "sh"; }));
    server.runInPane("%0", "TMUX= exec tmux attach-session -t inner");
    ASSERT_TRUE(server.waitFor([&] { return server.value("inner:", "#{session_attached}") == "1"; }))
        << agent.lines().join('\n').toStdString();
    const QString pane = splitSleepingPane("inner:");
    ASSERT_FALSE(pane.isEmpty()) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(server.tmux({"select-pane", "-t", pane}));
    EXPECT_TRUE(agent.waitForLine("xterm tmux:sleep -> xkb:us")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:us"; }, waitMs));
    EXPECT_FALSE(std::ranges::any_of(agent.lines(), [](const QString& line) {
        return line.startsWith("[CONTEXT] bundleId='xterm', command='tmux'");
    })) << "the nested client is seen through";
}

TEST_F(AgentEndToEnd, AClipboardOwnerThatNeverAnswersHoldsUpNoSwitch) {
    config.clipboard.enabled = true;
    home.write(".config/velto/config.json", encodeConfig(config));
    const TerminalWindow terminal;
    ASSERT_TRUE(terminal.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine(firstContext)) << agent.lines().join('\n').toStdString();

    // A hung application takes the clipboard: the agent asks for its content, which never comes.
    test::ClipboardOwner hung({"UTF8_STRING=never handed over"}, -1, test::ClipboardOwner::Answers::never);
    ASSERT_TRUE(hung.owns());
    ASSERT_TRUE(hung.waitForEvent("asked", 1, waitMs));

    terminal.activate();
    EXPECT_TRUE(agent.waitForLine("xterm -> xkb:de")) << agent.lines().join('\n').toStdString();
    // Switched while the request was still waiting for its answer: the reader gives up on it only later.
    EXPECT_FALSE(hung.events().contains("abandoned"));
    EXPECT_TRUE(hung.waitForEvent("abandoned", 1, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));
    EXPECT_TRUE(agent.isRunning());
}

TEST_F(AgentEndToEnd, PaneChangeInAnotherTerminalWindowLeavesTheActiveOneAlone) {
    // One window shows the tmux client; the other runs a plain program of its own.
    QProcess plainShell;
    plainShell.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(plainShell.waitForStarted(waitMs));
    const TerminalWindow withTmux(server.clientTerminalProcessId(client));
    const TerminalWindow plain(plainShell.processId());
    ASSERT_TRUE(withTmux.isOpen() && plain.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Focus watcher        : observing xterm"))
        << agent.lines().join('\n').toStdString();
    withTmux.activate();
    ASSERT_TRUE(waitForPaneOfTerminal(agent, "sh")) << agent.lines().join('\n').toStdString();

    // The tmux client still reports the keyboard focus, as a terminal without focus reports does.
    plain.activate();
    const QString pane = splitSleepingPane();
    ASSERT_FALSE(pane.isEmpty());
    ASSERT_TRUE(server.tmux({"select-pane", "-t", pane}));
    EXPECT_TRUE(agent.waitForLine("xterm no pane -> xkb:de")) << agent.lines().join('\n').toStdString();
    EXPECT_FALSE(agent.lines().contains("xterm tmux:sleep -> xkb:us"));
    EXPECT_EQ(currentLayout(), "xkb:de");

    // Back in the window of the tmux client, its panes count again.
    withTmux.activate();
    ASSERT_TRUE(server.tmux({"last-pane"}));
    ASSERT_TRUE(server.tmux({"select-pane", "-t", pane}));
    EXPECT_TRUE(agent.waitForLine("xterm tmux:sleep -> xkb:us")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:us"; }, waitMs));
    plainShell.kill();
    plainShell.waitForFinished(waitMs);
}

TEST_F(AgentEndToEnd, TheSlashKeyTypesASlashInTheActiveTerminalAndReturnBringsTheLayoutBack) {
    config.slashSwitch.enabled = true;
    home.write(".config/velto/config.json", encodeConfig(config));
    const TerminalWindow terminal;
    ASSERT_TRUE(terminal.isOpen());
    // Holds the keyboard focus, while the terminal is the active window for the agent.
    test::X11RecordingWindow focused;
    focused.focus();
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Focus watcher        : observing xterm"))
        << agent.lines().join('\n').toStdString();
    terminal.activate();
    ASSERT_TRUE(waitForPaneOfTerminal(agent, "sh")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));

    // The key that types a slash in the US layout types a minus in the German one, until the agent's key
    // engine runs: then it gives the slash, in the layout it switches to.
    const unsigned slashKey = test::X11RecordingWindow::keycodeOf("slash");
    const auto typed = [&] {
        std::string text;
        for (const test::X11RecordingWindow::Key& key : focused.keys())
            if (key.press)
                text += key.text;
        return text;
    };
    const auto slashTyped = [&] {
        focused.clear();
        test::tapUserKeycode(slashKey);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !typed().empty(); }, waitMs))
            << agent.lines().join('\n').toStdString();
        return typed() == "/";
    };
    ASSERT_TRUE(QTest::qWaitFor(slashTyped, waitMs)) << typed() << '\n'
                                                     << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(agent.waitForLine("Slash switch         : xkb:de -> com.apple.keylayout.ABC"))
        << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:us"; }, waitMs));
    // A look at the panes meanwhile, which a hook of any tmux client asks for, finds the same context.
    const QString sameContext =
        QStringLiteral("[CONTEXT] bundleId='xterm', command='sh', isContextActive=true");
    const qsizetype looks = agent.lines().count(sameContext);
    QProcess::execute(QStringLiteral(VELTO_BUILD_DIR "/velto-notify"),
                      {QStringLiteral("com.korvane.velto.tmux")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.lines().count(sameContext) > looks; }, waitMs))
        << agent.lines().join('\n').toStdString();

    test::tapUserKey("Return");
    EXPECT_TRUE(agent.waitForLine("Restore on Enter     : -> xkb:de"))
        << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));
}

TEST_F(AgentEndToEnd, LayoutsChangedWhileTheAgentRunsAreSwitchedToWhereTheyAreNow) {
    config.defaultInputSource = "com.apple.keylayout.ABC";
    config.integrations.tmux.enabled = false;
    home.write(".config/velto/config.json", encodeConfig(config));
    const TerminalWindow terminal;
    const TerminalWindow editor(QCoreApplication::applicationPid(), "gedit", "Gedit");
    ASSERT_TRUE(terminal.isOpen() && editor.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Focus watcher        : observing xterm"))
        << agent.lines().join('\n').toStdString();
    terminal.activate();
    ASSERT_TRUE(agent.waitForLine("xterm -> xkb:de")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));

    // A layout comes in front of the others, so that every group number names another layout.
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("ru,us,de")));
    const auto switchedTo = [&](const TerminalWindow& window, const QString& source, const QString& layout) {
        const qsizetype seen = agent.lines().size();
        window.activate();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList lines = agent.lines().mid(seen);
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const QString& line) { return line.contains(" -> " + source); });
            },
            waitMs))
            << agent.lines().join('\n').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == layout; }, waitMs))
            << layout.toStdString();
    };
    switchedTo(editor, "com.apple.keylayout.ABC", "xkb:us");
    switchedTo(terminal, "xkb:de", "xkb:de");
    EXPECT_FALSE(agent.lines().join('\n').contains("(failed)")) << agent.lines().join('\n').toStdString();
}

// The first run of `velto config` without a display cannot see the layouts, so the file keeps the built-in
// default, which names a layout this user does not have.
TEST_F(AgentEndToEnd, AConfigurationMadeWithoutADisplayGetsTheFirstLayoutForItsDefault) {
    ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("de,ru")));
    ASSERT_TRUE(QFile::remove(home.file(".config/velto/config.json")));
    {
        const test::ScopedEnv noDisplay("DISPLAY");
        ASSERT_EQ(test::runVelto({QStringLiteral("config")}).exitCode, 0);
    }
    ASSERT_EQ(readConfigFile(home.file(".config/velto/config.json")).config.defaultInputSource, "xkb:us");
    const TerminalWindow editor(QCoreApplication::applicationPid(), "gedit", "Gedit");
    ASSERT_TRUE(editor.isOpen());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    editor.activate();
    EXPECT_TRUE(agent.waitForLine("gedit -> xkb:de")) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs));
    EXPECT_EQ(agent.lines().filter(QStringLiteral("selects nothing here")),
              QStringList{"Default input source xkb:us selects nothing here: using the first "
                          "input source, xkb:de, for this run (set defaultInputSource to choose another)"});
}

TEST(AgentStart, RefusesARuntimeDirectoryOrLockItCannotTrust) {
    struct Case {
        const char* name;
        // Prepares the runtime directory below the home and returns the reason the start gives.
        std::function<QString(const test::TempHome&)> make;
    };
    const Case cases[] = {
        {"a symbolic link",
         [](const test::TempHome& home) {
             QDir().mkpath(home.file("elsewhere"));
             ::chmod(QFile::encodeName(home.file("elsewhere")).constData(), 0700);
             EXPECT_TRUE(QFile::link(home.file("elsewhere"), home.file("run/velto")));
             return "the runtime directory " + home.file("run/velto") + " is a symbolic link";
         }},
        {"open to everybody",
         [](const test::TempHome& home) {
             QDir().mkpath(home.file("run/velto"));
             ::chmod(QFile::encodeName(home.file("run/velto")).constData(), 0777);
             return "the runtime directory " + home.file("run/velto") + " is open to other users (mode 0777)";
         }},
        {"another user's",
         [](const test::TempHome& home) {
             QDir().mkpath(home.file("run/velto"));
             ::chmod(QFile::encodeName(home.file("run/velto")).constData(), 0700);
             if (::geteuid() != 0)
                 return QString("skipped: only root can give a directory away");
             EXPECT_EQ(::chown(QFile::encodeName(home.file("run/velto")).constData(), 65534, 65534), 0);
             return "the runtime directory " + home.file("run/velto") +
                    " belongs to another user (uid 65534)";
         }},
        {"a lock file that is a symbolic link",
         [](const test::TempHome& home) {
             QDir().mkpath(home.file("run/velto"));
             ::chmod(QFile::encodeName(home.file("run/velto")).constData(), 0700);
             const QString lock = home.file("run/velto/com.korvane.velto.lock");
             EXPECT_TRUE(QFile::link(home.file("target"), lock));
             return "the lock file " + lock + " cannot be opened: Too many levels of symbolic links";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempHome home;
        const QString reason = c.make(home);
        if (reason.startsWith("skipped"))
            continue;
        const test::VeltoRun run = test::runVelto({"run"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(run.out), "Velto cannot start: " + reason + ".\n");
        EXPECT_FALSE(QFileInfo::exists(home.file("run/velto/signals"))) << "no socket was opened";
    }
}

// A runtime folder (XDG_RUNTIME_DIR) that is missing or another user's is named as the cause; while an agent
// runs with another runtime directory, which holds the lock of the data folder, that agent is the cause.
TEST(AgentStart, ARuntimeFolderThatIsNotTheUsersIsNamedAndARunningAgentToldOf) {
    struct Case {
        const char* name;
        // The folder below the home that XDG_RUNTIME_DIR names, and what it is made into.
        const char* folder;
        bool anotherUsers;
        const char* why;
    };
    const Case cases[] = {
        {"missing", "gone", false, "does not exist"},
        {"another user's", "theirs", true, "belongs to another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempHome home;
        const QString folder = home.file(c.folder);
        if (c.anotherUsers) {
            if (::geteuid() != 0)
                continue;
            QDir().mkpath(folder);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const test::VeltoRun refused = test::runVelto({"settings"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(refused.out),
                  QStringLiteral("Velto cannot start: the runtime directory %1/velto is in XDG_RUNTIME_DIR %1, "
                                 "which %2.\n")
                      .arg(folder, QString::fromLatin1(c.why)));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/velto")));

        // The running agent holds the lock in its data folder.
        FileInstanceLock running(QFile::encodeName(home.file(".local/share/com.korvane.velto")).toStdString());
        ASSERT_EQ(running.acquire(), InstanceLock::Outcome::acquired);
        const test::VeltoRun elsewhere = test::runVelto({"settings"});
        EXPECT_EQ(elsewhere.exitCode, 1);
        EXPECT_TRUE(elsewhere.out.startsWith("Velto is already running, with a runtime directory other than " +
                                             QFile::encodeName(folder) + "/velto"))
            << elsewhere.out.toStdString();
    }
}

// The agent's runtime directory is its own, so whatever it finds under its signal socket's name as it starts
// is replaced, as the socket of an agent that has ended is: hook signals reach it, and what a symbolic link
// pointed to stays as it was.
TEST(AgentStart, AFileOrLinkUnderTheSignalSocketsNameIsReplacedAndSignalsArrive) {
    struct Case {
        const char* name;
        // Puts something under the socket's name below the home.
        std::function<bool(const test::TempHome&)> plant;
        // A file below the home that must keep its text, "kept"; none when there is none.
        const char* kept = nullptr;
    };
    const Case cases[] = {
        {"a symbolic link",
         [](const test::TempHome& home) {
             home.write("elsewhere/target", "kept");
             return QFile::link(home.file("elsewhere/target"), home.file("run/velto/signals"));
         },
         "elsewhere/target"},
        {"a plain file",
         [](const test::TempHome& home) {
             home.write("run/velto/signals", "not a socket");
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempHome home;
        ASSERT_TRUE(QDir().mkpath(home.file("run/velto")));
        ASSERT_EQ(::chmod(QFile::encodeName(home.file("run/velto")).constData(), 0700), 0);
        ASSERT_TRUE(c.plant(home));
        test::XvfbDisplay xvfb;
        ASSERT_TRUE(xvfb.isRunning());
        test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
        ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

        // The agent records the time of each tmux signal in its user defaults.
        EXPECT_EQ(QProcess::execute(QStringLiteral(VELTO_BUILD_DIR "/velto-notify"),
                                    {QStringLiteral("com.korvane.velto.tmux")}),
                  0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return home.read(".config/com.korvane.velto/defaults.ini").contains("lastSignal.tmux"); },
            waitMs))
            << agent.errors().toStdString();
        EXPECT_EQ(agent.errors(), "");
        struct stat status {};
        EXPECT_TRUE(::lstat(QFile::encodeName(home.file("run/velto/signals")).constData(), &status) == 0 &&
                    S_ISSOCK(status.st_mode));
        if (c.kept) {
            EXPECT_EQ(home.read(c.kept), "kept");
        }
    }
}

// The signal socket removed alone, as a tool that cleans the runtime folder may: the agent makes it again,
// says so, and the hooks' signals arrive.
TEST(AgentStart, ASignalSocketRemovedAloneIsMadeAgain) {
    const test::TempHome home;
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

    ASSERT_TRUE(QFile::remove(home.file("run/velto/signals")));
    EXPECT_TRUE(agent.waitForLine("Velto made its signal socket " + home.file("run/velto/signals") + " again."))
        << agent.lines().join('\n').toStdString();
    QProcess notify;
    notify.start(QStringLiteral(VELTO_BUILD_DIR "/velto-notify"), {QStringLiteral("com.korvane.velto.tmux")});
    ASSERT_TRUE(notify.waitForFinished(waitMs));
    EXPECT_EQ(notify.exitCode(), 0);
    EXPECT_EQ(notify.readAllStandardError(), "");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return home.read(".config/com.korvane.velto/defaults.ini").contains("lastSignal.tmux"); }, waitMs))
        << agent.errors().toStdString();
    EXPECT_EQ(agent.errors(), "");
}

TEST(AgentStart, StartsNoSessionBusOfItsOwn) {
    // Without this tool, the D-Bus library has no way to start a bus, and the test would prove nothing.
    ASSERT_TRUE(QFileInfo::exists("/usr/bin/dbus-launch")) << "scripts/setup installs dbus-x11";
    const test::TempHome home;
    const test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS");
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    // A bus that the library starts records its address here, in the home folder.
    EXPECT_FALSE(QFileInfo::exists(home.file(".dbus/session-bus")));
    EXPECT_TRUE(agent.isRunning());
}

// The X server ends with the session: the agent ends normally, so the login service, which restarts it after
// a failure only, leaves it stopped. A connection lost while the server runs is a failure, which it restarts.
// Either way the agent says so in one line and nothing else, also while its toolkit still takes the keymap
// changes that its key engine makes as it starts; the server goes once the agent runs, its key engine last.
TEST(AgentEnd, TheXServerEndingIsANormalEndAndALostConnectionAFailure) {
    const QString keyEngineRunning = QStringLiteral("Key engine           : running");
    const test::TempHome home;
    auto xvfb = test::XvfbDisplay::withANumberNotTakenAgain();
    ASSERT_TRUE(xvfb->isRunning());
    const QString display = xvfb->name();
    {
        test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
        ASSERT_TRUE(agent.waitForLine(keyEngineRunning)) << agent.lines().join('\n').toStdString();
        // What a write to the display's socket after the server closed it raises: it ended the agent before
        // the loss was seen.
        ASSERT_TRUE(test::signalProcess(agent.processId(), SIGPIPE));
        // As at a logout: the server goes, and every connection with it.
        xvfb.reset();
        EXPECT_EQ(agent.waitForEnd(), 0) << agent.errors().toStdString();
        EXPECT_EQ(agent.lines().last(),
                  "The X display " + display + " has ended; Velto stops with the session.");
        EXPECT_EQ(agent.errors(), "");
    }

    xvfb = std::make_unique<test::XvfbDisplay>();
    ASSERT_TRUE(xvfb->isRunning());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine(keyEngineRunning)) << agent.lines().join('\n').toStdString();
    // The server closes the agent's connection, as xkill does, and runs on. Qt made this hidden window of
    // the agent's as it connected.
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                             QStringLiteral("^Qt Selection Owner for velto$")});
    ASSERT_TRUE(search.waitForFinished(waitMs));
    const QString window =
        QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xkill"), {QStringLiteral("-id"), window}), 0);
    EXPECT_EQ(agent.waitForEnd(), 1) << agent.errors().toStdString();
    EXPECT_EQ(agent.lines().last(),
              "Velto lost its connection to the X display " + xvfb->name() +
                  ", which still runs; it ends with a failure so that it is started again.");
    EXPECT_EQ(agent.errors(), "");
}

TEST(AgentStart, ARuntimeDirectoryMovedAwayIsTakenAgainAndNoSecondAgentStartsMeanwhile) {
    const test::TempHome home;
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

    // The runtime directory goes away with the lock and the socket in it, and an empty one takes its place.
    ASSERT_TRUE(QDir().rename(home.file("run"), home.file("run-moved")));
    ASSERT_TRUE(QDir().mkdir(home.file("run")));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("run")).constData(), 0700), 0);
    const test::VeltoRun second = test::runVelto({"run"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "Velto is already running.\n");

    EXPECT_TRUE(agent.waitForLine("Velto took its runtime directory " + home.file("run/velto") + " again."))
        << agent.lines().join('\n').toStdString();
    const QByteArray lock = QFile::encodeName(home.file("run/velto/com.korvane.velto.lock"));
    const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the agent holds the new lock";
    ::close(fd);
    EXPECT_TRUE(QFileInfo::exists(home.file("run/velto/signals")));
    EXPECT_TRUE(agent.isRunning());
}

TEST(AgentStart, SettingsAskedForFromAnotherRuntimeDirectoryAreNotClaimedOpened) {
    const test::TempHome home;
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

    ASSERT_TRUE(QDir().mkdir(home.file("other-run")));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("other-run")).constData(), 0700), 0);
    // An unset XDG_RUNTIME_DIR falls back to a folder under /tmp that every test of this user shares.
    const test::ScopedEnv environment("XDG_RUNTIME_DIR", QFile::encodeName(home.file("other-run")));
    const test::VeltoRun settings = test::runVelto({"settings"});
    EXPECT_EQ(settings.exitCode, 1);
    EXPECT_TRUE(settings.out.contains("its settings were not opened")) << settings.out.constData();
    EXPECT_EQ(test::runVelto({"run"}).out, "Velto is already running.\n");
    EXPECT_TRUE(agent.isRunning());
}

// `velto settings` says that it opened the settings only once the running agent has them on the screen; an
// agent that has no display, that the request cannot reach or that never answers is said to have shown
// nothing, with the reason.
TEST(AgentStart, SettingsAreClaimedOpenedOnlyOnceTheAgentHasThemOnTheScreen) {
    const test::TempHome home;
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    const auto shownNow = [] {
        return !test::X11Windows::find(QStringLiteral("Velto"), [] { return true; }).isEmpty();
    };
    {
        test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
        ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
        const test::VeltoRun settings = test::runVelto({"settings"});
        EXPECT_EQ(settings.exitCode, 0);
        EXPECT_EQ(settings.out, "Velto is already running; opened its settings.\n");
        EXPECT_TRUE(shownNow()) << "on the screen when the command says so";
    }
    {
        const test::ScopedEnv noDisplay("DISPLAY");
        test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
        ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
        const test::VeltoRun settings = test::runVelto({"settings"});
        EXPECT_EQ(settings.exitCode, 1);
        EXPECT_EQ(settings.out,
                  "Velto is already running, but without a display, where nobody would see its "
                  "settings: they were not opened. Start it in the desktop session, with DISPLAY "
                  "set.\n");
        EXPECT_TRUE(agent.isRunning());
    }
    // An agent that holds the lock and listens on no socket (not yet, or no more).
    const QByteArray lockPath = QFile::encodeName(home.file("run/velto/com.korvane.velto.lock"));
    const int lock = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    ASSERT_FALSE(QFileInfo::exists(home.file("run/velto/signals")));
    const test::VeltoRun unheard = test::runVelto({"settings"});
    EXPECT_EQ(unheard.exitCode, 1);
    EXPECT_EQ(unheard.out, "Velto is already running, but the request to open its settings did not reach it "
                           "(No such file or directory): they were not opened.\n");
    // An agent that takes the request and never answers (one that hangs): the command waits for its deadline.
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(home.file("run/velto/signals"));
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const test::VeltoRun unanswered = test::runVelto({"settings"});
    ::close(socket);
    ::close(lock);
    EXPECT_EQ(unanswered.exitCode, 1);
    EXPECT_EQ(
        unanswered.out,
        "Velto is already running, but did not show its settings within 20 seconds (it gave no answer).\n");
}

// `velto settings` with no display and no agent running says so and fails: no agent starts without a window.
TEST(AgentStart, SettingsWithoutADisplaySaySoAndStartNoAgent) {
    const test::TempHome home;
    const test::ScopedEnv noDisplay("DISPLAY");
    const test::VeltoRun settings = test::runVelto({"settings"});
    EXPECT_EQ(settings.exitCode, 1);
    EXPECT_EQ(settings.out, "There is no display (DISPLAY is not set or refuses the connection): the settings were "
                            "not opened and Velto did not start. Start it in the desktop session, with DISPLAY "
                            "set.\n");
}

// A start that looks for the agent holds the lock of a runtime directory made again, as the agent tries it,
// and lets go of it with no change of any folder: the agent takes the lock once it is free, also from a
// holder that unlocks it and keeps the file open.
TEST(AgentStart, ARuntimeDirectoryMadeAgainIsTakenOnceTheLockHeldThereIsLetGo) {
    for (const bool keepsTheFileOpen : {false, true}) {
        SCOPED_TRACE(keepsTheFileOpen ? "unlocked" : "closed");
        const test::TempHome home;
        test::XvfbDisplay xvfb;
        ASSERT_TRUE(xvfb.isRunning());
        test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
        ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

        // The new directory is made beside the old one, its lock file held, and swapped with it in one step:
        // the first thing amiss that the agent finds is the lock held.
        const QString lockFile = "velto/com.korvane.velto.lock";
        ASSERT_TRUE(QDir().mkpath(home.file("run-new/velto")));
        for (const char* folder : {"run-new", "run-new/velto"})
            ASSERT_EQ(::chmod(QFile::encodeName(home.file(folder)).constData(), 0700), 0);
        const int held = ::open(QFile::encodeName(home.file("run-new/" + lockFile)).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(home.file("run-new")).constData(), AT_FDCWD,
                              QFile::encodeName(home.file("run")).constData(), RENAME_EXCHANGE),
                  0);
        const bool tried = agent.waitForLine("Velto lost its runtime directory " + home.file("run/velto") +
                                             " and tries to take it again.");
        if (keepsTheFileOpen)
            ::flock(held, LOCK_UN);
        else
            ::close(held);
        ASSERT_TRUE(tried) << agent.lines().join('\n').toStdString();

        EXPECT_TRUE(
            agent.waitForLine("Velto took its runtime directory " + home.file("run/velto") + " again."))
            << agent.lines().join('\n').toStdString();
        const int fd =
            ::open(QFile::encodeName(home.file("run/" + lockFile)).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the agent holds the lock";
        ::close(fd);
        EXPECT_TRUE(QFileInfo::exists(home.file("run/velto/signals")));
        EXPECT_TRUE(agent.isRunning());
        if (keepsTheFileOpen)
            ::close(held);
    }
}

TEST(AgentStart, AUserDefaultsLockItCanNeitherTakeNorRemoveIsReportedOnceAndHoldsNoExit) {
    const test::TempHome home;
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(QDir().mkpath(home.file(".config/com.korvane.velto/defaults.ini.lock")));
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

    // Each signal is recorded in the user defaults.
    const QString report = QStringLiteral("can be neither taken nor removed");
    for (int signal = 0; signal < 3; ++signal)
        EXPECT_EQ(QProcess::execute(QStringLiteral(VELTO_BUILD_DIR "/velto-notify"),
                                    {QStringLiteral("com.korvane.velto.tmux")}),
                  0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.errors().contains(report); }, waitMs))
        << agent.errors().toStdString();
    EXPECT_EQ(agent.terminate(), 0) << "the agent waits for the lock as it ends";
    EXPECT_EQ(agent.errors().count(report), 1) << agent.errors().toStdString();
}

TEST(AgentStart, LoadsNoOpenGLDriverWebEngineOrAudioLibraryWhileIdle) {
    const test::TempHome home;
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(agent.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Mesa's drivers, tens of megabytes resident once loaded, live in the dri folder.
    EXPECT_FALSE(mapped.contains("/dri/"));
    // The settings' live previews bring QtWebEngine in only when one is shown.
    EXPECT_TRUE(mapped.contains("libQt6Widgets")) << "the maps name the libraries";
    EXPECT_FALSE(mapped.contains("WebEngine"));
    EXPECT_FALSE(mapped.contains("velto_html_preview"));
    // The audio server's client and the audio file formats come with the audio library, at the first sound.
    EXPECT_FALSE(mapped.contains("velto_audio"));
    EXPECT_FALSE(mapped.contains("libpulse"));
    EXPECT_FALSE(mapped.contains("libsndfile"));
}

// The page background of the sample in the Dracula theme, which nothing else in the settings window has.
constexpr unsigned long draculaBackground = 0x282a36;

// How many of the window's pixels have the colour `rgb`, each of red, green and blue within `tolerance` of
// it, on a connection of the test's own; -1 when the window cannot be read.
int pixelsOfColour(const QString& window, unsigned long rgb, int tolerance = 0) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    const auto near = [&](unsigned long pixel) {
        for (const int shift : {0, 8, 16}) {
            const int have = static_cast<int>((pixel >> shift) & 0xff);
            const int want = static_cast<int>((rgb >> shift) & 0xff);
            if (std::abs(have - want) > tolerance)
                return false;
        }
        return true;
    };
    int count = -1;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window.toULong(), &attributes)) {
        if (XImage* image = XGetImage(display, window.toULong(), 0, 0, unsigned(attributes.width),
                                      unsigned(attributes.height), AllPlanes, ZPixmap)) {
            count = 0;
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                    count += near(XGetPixel(image, x, y));
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return count;
}

// The agent's mapped files.
QByteArray mappedFiles(const test::AgentProcess& agent) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(agent.processId()));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// Whether the settings window shows the JSON sample in its live preview: a good part of a 280 pixels high
// preview painted in the page's background.
bool showsTheJSONSample(const QString& window) {
    return pixelsOfColour(window, draculaBackground) > 280 * 200;
}

// The process ids of the agent's children, separated by spaces.
QByteArray childProcesses(const test::AgentProcess& agent) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(agent.processId()));
    return children.open(QIODevice::ReadOnly) ? children.readAll().trimmed() : QByteArray("unreadable");
}

// The sockets and pipes that process `processId` holds above standard error, by their kernel identity
// ("socket:[4711]"): a channel that survives a replacement of the process image keeps its identity, a new one
// never has an earlier one's.
QSet<QString> openChannels(qint64 processId) {
    QSet<QString> channels;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(processId));
    for (const QString& descriptor : descriptors.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        if (descriptor.toInt() <= STDERR_FILENO)
            continue;
        char target[128];
        const ssize_t length = ::readlink(QFile::encodeName(descriptors.filePath(descriptor)).constData(),
                                          target, sizeof target);
        const QString channel = QString::fromLatin1(target, length > 0 ? length : 0);
        if (channel.startsWith(QLatin1String("socket:")) || channel.startsWith(QLatin1String("pipe:")))
            channels.insert(channel);
    }
    return channels;
}

// A private home and display with a window manager, for the built agent's settings window.
class AgentWithWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windowManager.isRunning());
    }

    const test::TempHome home;
    test::XvfbDisplay xvfb;
    const test::Openbox windowManager;
};

// The settings open on the JSON tab, whose live preview shows its sample in the Dracula theme.
class AgentWithLivePreview : public AgentWithWindowManager {
protected:
    void SetUp() override {
        AgentWithWindowManager::SetUp();
        home.write(".config/com.korvane.velto/defaults.ini",
                   "[General]\nsettingsTab=json\nenableDeveloperTabs=true\n");
        home.write(".config/velto/config.json", R"({"json": {"theme": "dracula"}})");
    }

    const test::WebEngineProgramOptions webEngine;
};

TEST_F(AgentWithLivePreview, AnAgentStartedToShowTheSettingsShowsTheSampleThroughThePreviewPlugin) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("settings")}};
    const QString window = test::X11Windows::find(
        QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs);
    ASSERT_FALSE(window.isEmpty()) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !agent.isRunning() || showsTheJSONSample(window); }, waitMs))
        << pixelsOfColour(window, draculaBackground) << " pixels of the page\n"
        << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(mappedFiles(agent).contains("libvelto_html_preview.so"));
    EXPECT_TRUE(agent.isRunning());
}

// Run by root too, whom the web engine's sandbox refuses: the previews then run without it.
TEST_F(AgentWithLivePreview, TheMarkdownPageStartsItsPreviewAndTheAgentRunsOn) {
    home.write(".config/com.korvane.velto/defaults.ini",
               "[General]\nsettingsTab=markdown\nenableDeveloperTabs=true\n");
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("settings")}};
    const QString window = test::X11Windows::find(
        QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs);
    ASSERT_FALSE(window.isEmpty()) << agent.lines().join('\n').toStdString();
    // The web engine starts its helper processes only once its own start, sandbox check included, went well.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !agent.isRunning() || !childProcesses(agent).isEmpty(); }, waitMs));
    EXPECT_TRUE(agent.isRunning()) << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(mappedFiles(agent).contains("libvelto_html_preview.so"));
}

TEST_F(AgentWithLivePreview, ARunningAgentShowsTheSettingsInPlaceWithTheSampleAndRestartsLeanOnceTheyClose) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    const auto arguments = [&agent] {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(agent.processId()));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QChar(0), Qt::SkipEmptyParts)
                   : QStringList();
    };

    const test::VeltoRun settings = test::runVelto({"settings"});
    EXPECT_EQ(settings.out, "Velto is already running; opened its settings.\n");
    const QString window = test::X11Windows::find(
        QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs);
    ASSERT_FALSE(window.isEmpty()) << agent.lines().join('\n').toStdString();
    // The same image shows them: it started once.
    EXPECT_EQ(arguments(), (QStringList{VELTO_EXECUTABLE, "run"}));
    EXPECT_EQ(agent.lines().count("Velto daemon started."), 1);
    // Its live preview shows the sample through the plugin that the running agent loaded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !agent.isRunning() || showsTheJSONSample(window); }, waitMs))
        << pixelsOfColour(window, draculaBackground) << " pixels of the page\n"
        << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(mappedFiles(agent).contains("libvelto_html_preview.so"));

    const QSet<QString> settingsChannels = openChannels(agent.processId());
    ASSERT_FALSE(settingsChannels.isEmpty());

    // The main menu's Close Settings.
    test::X11Windows::press(window, QStringLiteral("super+q"));
    ASSERT_TRUE(agent.waitForLine("Settings closed; restarting as a lean background daemon."))
        << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.lines().count("Velto daemon started.") == 2; }, waitMs))
        << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(agent.isRunning());
    EXPECT_EQ(arguments(), (QStringList{VELTO_EXECUTABLE, "run"}));
    // No channel the settings held survives the restart (nor what the first start got from its parent), and
    // the lean image has no web engine.
    EXPECT_EQ(openChannels(agent.processId()) & settingsChannels, QSet<QString>());
    EXPECT_FALSE(mappedFiles(agent).contains("WebEngine"));
    // The web engine's helper processes end and are waited for: no zombie is left behind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return childProcesses(agent).isEmpty(); }, waitMs))
        << childProcesses(agent).toStdString();
    EXPECT_EQ(test::runVelto({"run"}).out, "Velto is already running.\n");
}

// A task bar or `xdotool windowclose` destroys the window without asking it: the agent closes its settings
// all the same, and the next request shows them again.
TEST_F(AgentWithWindowManager, SettingsDestroyedByAnotherClientAreClosedAndOpenAgain) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    EXPECT_EQ(test::runVelto({"settings"}).out, "Velto is already running; opened its settings.\n");
    const QString window = test::X11Windows::find(
        QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs);
    ASSERT_FALSE(window.isEmpty()) << agent.lines().join('\n').toStdString();

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowclose"), window});
    ASSERT_TRUE(agent.waitForLine("Settings closed; restarting as a lean background daemon."))
        << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.lines().count("Velto daemon started.") == 2; }, waitMs))
        << agent.lines().join('\n').toStdString();
    EXPECT_FALSE(mappedFiles(agent).contains("WebEngine"));

    EXPECT_EQ(test::runVelto({"settings"}).out, "Velto is already running; opened its settings.\n");
    EXPECT_FALSE(test::X11Windows::find(QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs)
                     .isEmpty())
        << agent.lines().join('\n').toStdString();
    EXPECT_TRUE(agent.isRunning());
}

TEST_F(AgentWithWindowManager, SettingsOpenAWindowThatStaysAtLeastItsMinimumSize) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("settings")}};
    const QString window = test::X11Windows::find(
        QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs);
    ASSERT_FALSE(window.isEmpty()) << agent.lines().join('\n').toStdString();
    const QSize minimum{780, 560};
    const QSize opened = test::X11Windows::size(window);
    EXPECT_GE(opened.width(), minimum.width());
    EXPECT_GE(opened.height(), minimum.height());

    // Asked to shrink, the window shrinks no further than its minimum size; the window manager applies the
    // request some time after it was made.
    test::X11Windows::requestSize(window, QSize(400, 300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::X11Windows::size(window) != opened; }, waitMs));
    const QSize shrunk = test::X11Windows::size(window);
    EXPECT_EQ(shrunk.width(), minimum.width());
    EXPECT_GE(shrunk.height(), minimum.height());
    EXPECT_TRUE(agent.isRunning());
}

// A window's 32-bit property of `type` as the list of its items, read on a connection of the test's own.
std::vector<unsigned long> windowProperty(unsigned long window, const char* name, Atom type) {
    std::vector<unsigned long> items;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return items;
}

// The ICCCM state the window manager gives a client window: NormalState, IconicState, or WithdrawnState
// when it gives none.
unsigned long wmState(const QString& window) {
    Display* display = XOpenDisplay(nullptr);
    const Atom type = display ? XInternAtom(display, "WM_STATE", False) : None;
    if (display)
        XCloseDisplay(display);
    const std::vector<unsigned long> state = windowProperty(window.toULong(), "WM_STATE", type);
    return state.empty() ? WithdrawnState : state.front();
}

// The client window the window manager stacks above all others.
unsigned long topmostWindow() {
    Display* display = XOpenDisplay(nullptr);
    const unsigned long root = display ? DefaultRootWindow(display) : 0;
    if (display)
        XCloseDisplay(display);
    const std::vector<unsigned long> stacking = windowProperty(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return stacking.empty() ? 0 : stacking.back();
}

// Asked for again, settings that the user minimized come back: shown, above the window that took their place,
// and with the keyboard focus.
TEST_F(AgentWithWindowManager, SettingsAskedForWhileMinimizedComeBackRaisedAndFocused) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("settings")}};
    const QString window = test::X11Windows::find(
        QStringLiteral("Velto"), [&] { return !agent.isRunning(); }, waitMs);
    ASSERT_FALSE(window.isEmpty()) << agent.lines().join('\n').toStdString();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(QTest::qWaitFor([&] { return wmState(window) == IconicState; }, waitMs));
    test::X11ClientWindow other({});
    ASSERT_TRUE(other.waitForFrame());
    other.activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::X11Windows::focused().toULong() == other.id(); }, waitMs));

    EXPECT_EQ(test::runVelto({"settings"}).out, "Velto is already running; opened its settings.\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return wmState(window) == NormalState; }, waitMs)) << wmState(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::X11Windows::focused() == window; }, waitMs))
        << test::X11Windows::focused().toStdString();
    EXPECT_EQ(topmostWindow(), window.toULong());
    EXPECT_TRUE(agent.isRunning());
}

// The window of the panel of the agent (its only windows with a class: the tmux panel, leader mode's menu)
// that is on the screen, as xwininfo sees it; empty when none is.
QString viewablePanel() {
    const auto xwininfo = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("xwininfo"), arguments);
        process.waitForFinished(waitMs);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    for (const QString& line : xwininfo({"-root", "-tree"}).split(u'\n')) {
        const QString window = line.trimmed().section(u' ', 0, 0);
        if (line.contains(QStringLiteral("(\"velto\" \"velto\")")) &&
            xwininfo({"-id", window}).contains("Map State: IsViewable"))
            // In decimal, as the other helpers take window ids.
            return QString::number(window.toULong(nullptr, 0));
    }
    return {};
}

bool panelIsViewable() {
    return !viewablePanel().isEmpty();
}

// Presses Control-Option-P as the user would.
void pressControlOptionP() {
    for (const char* key : {"Control_L", "Alt_L", "p"})
        test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), true);
    for (const char* key : {"p", "Alt_L", "Control_L"})
        test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), false);
}

TEST_F(AgentEndToEnd, TheTmuxPanelComesAndGoesWithItsHotKeyAndSigtermEndsTheAgent) {
    Config config;
    config.tmuxPiP.enabled = true;
    config.tmuxPiP.shortcutToggle = Shortcut{35, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥P")};
    home.write(".config/velto/config.json", encodeConfig(config));
    // Holds the keyboard focus: a chord that reaches it was not the agent's (yet). Made before the window
    // manager starts, which takes it over as it is.
    test::X11RecordingWindow focused;
    const test::Openbox windowManager;
    ASSERT_TRUE(windowManager.isRunning());
    focused.focus();
    const unsigned p = test::X11RecordingWindow::keycodeOf("p");
    const unsigned mark = test::X11RecordingWindow::keycodeOf("F12");
    // Presses the chord, then a key nothing grabs; true when the chord went to the agent.
    const auto chordReachedTheAgent = [&] {
        focused.clear();
        pressControlOptionP();
        test::setUserKeycodeDown(mark, true);
        test::setUserKeycodeDown(mark, false);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !focused.keys().empty() && focused.keys().back().keycode == mark; }, waitMs));
        // The release of a chord the agent took may reach the window.
        return std::none_of(
            focused.keys().begin(), focused.keys().end(),
            [&](const test::X11RecordingWindow::Key& key) { return key.press && key.keycode == p; });
    };

    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    EXPECT_FALSE(panelIsViewable()) << "nothing is shown at launch";
    // Until the agent has set its hot keys, the chord goes to the focused window and changes nothing.
    ASSERT_TRUE(QTest::qWaitFor(chordReachedTheAgent, waitMs));
    EXPECT_TRUE(QTest::qWaitFor(panelIsViewable, waitMs));
    ASSERT_TRUE(chordReachedTheAgent());
    EXPECT_TRUE(QTest::qWaitFor([] { return !panelIsViewable(); }, waitMs));

    EXPECT_EQ(agent.terminate(), 0);
}

// The frame around the window that has the keyboard focus: its ancestor just below the root window; `framed`
// tells whether that is another window than the focused one (the frame a window manager put around it).
QRect focusedFrame(bool* framed = nullptr) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    const Window root = DefaultRootWindow(display);
    const Window focus = window;
    for (;;) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (window <= PointerRoot || !XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    XWindowAttributes attributes{};
    QRect frame;
    if (window > PointerRoot && XGetWindowAttributes(display, window, &attributes))
        frame = QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                      attributes.height + 2 * attributes.border_width);
    XCloseDisplay(display);
    if (framed)
        *framed = window != focus;
    return frame;
}

// Leader mode on a desktop under a window manager: a recording window of the test's own has the keyboard
// focus in its frame when the agent starts with `config`.
class LeaderDesktop : public AgentEndToEnd {
protected:
    void startAgent(const Config& leaderConfig) {
        home.write(".config/velto/config.json", encodeConfig(leaderConfig));
        ASSERT_TRUE(windowManager.isRunning());
        focused.focus();
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                bool framed = false;
                return focusedFrame(&framed).isValid() && framed;
            },
            waitMs));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine("Velto daemon started.")) << agent->lines().join('\n').toStdString();
    }
    static void press(const char* key) { test::tapUserKey(key); }
    // Taps the leader key once the key engine records the keys (before, a tap shows nothing) and waits for
    // the menu after its delay. One tap only: another one, sent while a slow first menu is still being made,
    // would end leader mode right after the menu shows.
    ::testing::AssertionResult enterLeaderMode() {
        if (!agent->waitForLine(QStringLiteral("Key engine           : running")))
            return ::testing::AssertionFailure() << "no key engine\n" << agentOutput();
        press("Super_R");
        if (!QTest::qWaitFor(panelIsViewable, waitMs))
            return ::testing::AssertionFailure() << "no menu\n" << agentOutput();
        return ::testing::AssertionSuccess();
    }
    // What the agent wrote, for a failure's message.
    std::string agentOutput() {
        return (agent->lines().join('\n') + "\n--- standard error:\n" + agent->errors()).toStdString();
    }
    // Whether the key's press reached the window; the release of a key pressed in leader mode may.
    bool reached(const char* keysym) {
        return std::any_of(
            focused.keys().begin(), focused.keys().end(),
            [&](const test::X11RecordingWindow::Key& key) { return key.press && key.keysym == keysym; });
    }

    // Made before the window manager starts, which takes it over as it is.
    test::X11RecordingWindow focused;
    const test::Openbox windowManager;
    std::unique_ptr<test::AgentProcess> agent;
};

TEST_F(LeaderDesktop, LeaderKeyThenWAndHSnapsTheFocusedWindowWhichNeverSeesThoseKeys) {
    Config leaderConfig;
    // The keys come before the time-out however slowly the menu is mapped.
    leaderConfig.leader.timeoutMs = longerThanTheTestMs;
    ASSERT_NO_FATAL_FAILURE(startAgent(leaderConfig));
    const QRect framed = focusedFrame();
    // The left half of the 1280 x 800 screen, which has no panels.
    const QRect leftHalf(0, 0, 640, 800);

    ASSERT_TRUE(enterLeaderMode());
    EXPECT_EQ(focusedFrame(), framed) << "the menu never takes the focus";
    focused.clear();
    press("w");
    press("h");
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusedFrame() == leftHalf; }, waitMs))
        << focusedFrame().x() << "," << focusedFrame().y() << " " << focusedFrame().width() << "x"
        << focusedFrame().height();
    EXPECT_TRUE(QTest::qWaitFor([] { return !panelIsViewable(); }, waitMs));

    // Leader mode has ended: the next key reaches the application.
    press("b");
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached("b"); }, waitMs));
    EXPECT_FALSE(reached("w") || reached("h")) << "the leader's keys are the agent's";
    EXPECT_EQ(agent->terminate(), 0) << agentOutput();
}

// The colours of a look's leader menu texts as the panel draws them.
struct MenuTextColours {
    unsigned long title;
    unsigned long hint;
    unsigned long label;
};

TEST_F(LeaderDesktop, APinnedMenuTakesANewLookFromTheFileWhole) {
    Config leaderConfig;
    leaderConfig.theme = VeltoThemeStyle::frostedLight;
    ASSERT_NO_FATAL_FAILURE(startAgent(leaderConfig));
    ASSERT_TRUE(agent->waitForLine(QStringLiteral("Key engine           : running")));
    // A double tap pins the menu: it stays until Escape or the next tap.
    press("Super_R");
    press("Super_R");
    ASSERT_TRUE(agent->waitForLine(QStringLiteral("Gesture              : Double tap Right Super")));
    ASSERT_TRUE(QTest::qWaitFor(panelIsViewable, waitMs));
    const QString menu = viewablePanel();
    // Near black in the light look; light grey, lilac and blue-grey on the indigo of the dark one.
    const MenuTextColours frosted{0x1a1a1a, 0x737373, 0x262626};
    const MenuTextColours tokyo{0xbfadfa, 0x8c8cbf, 0xe0e6fa};
    const auto shows = [&](const MenuTextColours& colours) {
        return pixelsOfColour(menu, colours.title, 3) > 10 && pixelsOfColour(menu, colours.hint, 3) > 10 &&
               pixelsOfColour(menu, colours.label, 3) > 10;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(frosted); }, waitMs));

    leaderConfig.theme = VeltoThemeStyle::tokyoNight;
    home.write(".config/velto/config.json", encodeConfig(leaderConfig));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(tokyo); }, waitMs))
        << "title " << pixelsOfColour(menu, tokyo.title, 3) << ", hint "
        << pixelsOfColour(menu, tokyo.hint, 3) << ", commands " << pixelsOfColour(menu, tokyo.label, 3)
        << " pixels in the new colours";
    EXPECT_EQ(viewablePanel(), menu) << "the pinned menu stays";
    EXPECT_EQ(agent->terminate(), 0);
}

TEST_F(LeaderDesktop, TheTimeOutEndsLeaderModeAndNoKeyIsSwallowedAfterIt) {
    // The menu shows when the window manager maps it, which a busy machine can delay past any time-out: the
    // mode waits for the test to see it, and the default time-out then runs from the descent into a submenu.
    Config leaderConfig;
    leaderConfig.leader.timeoutMs = longerThanTheTestMs;
    ASSERT_NO_FATAL_FAILURE(startAgent(leaderConfig));
    ASSERT_TRUE(enterLeaderMode());
    ASSERT_FALSE(saveConfigFile(Config(), home.file(".config/velto/config.json")));
    ASSERT_TRUE(agent->waitForLine(QStringLiteral("Config reloaded."))) << agentOutput();
    focused.clear();
    press("w");
    EXPECT_TRUE(QTest::qWaitFor([] { return !panelIsViewable(); }, waitMs)) << "the time-out ends leader mode";
    press("b");
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached("b"); }, waitMs)) << "no key is swallowed after it";
    EXPECT_FALSE(reached("w")) << "the leader's key is the agent's";
    EXPECT_EQ(agent->terminate(), 0) << agentOutput();
}

} // namespace
} // namespace velto
