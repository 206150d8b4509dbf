/*
 * Checks how the settings model finds tmux panes and the active session when it asks a live tmux
 * server, with the background work held on a fake executor until the test runs it.
 */
#include "velto/settings/model/settings_model_fixture.h"

#include "support/tmux_server.h"

namespace velto {
namespace {

// The settings' pane detection against a private tmux server with one attached client.
class PaneDetectionTest : public SettingsModelTest {
protected:
    // The switch goes into the daemon's configuration before makeModel runs, because the model
    // starts from that configuration.
    PaneDetectionTest() { fakes.daemon.running.integrations.tmux.enabled = true; }

    test::TmuxServer server;
};

TEST_F(PaneDetectionTest, TheFocusedTmuxPaneAndTheActiveSessionAreListed) {
    ASSERT_TRUE(server.isRunning());
    const int client = server.attachClient();
    ASSERT_GE(client, 0);
    // The terminal reports that it has the focus.
    server.typeIntoClient(client, "\x1b[I");
    SettingsModel& settings = makeModel();

    // tmux handles the attachment and the focus report in its own time, so each try queues a new
    // detection and runs it.
    ASSERT_TRUE(test::TmuxServer::waitFor([&] {
        settings.refreshDetection();
        fakes.executor.runPending();
        return settings.panes().size() == 1 && settings.panes()[0].focused;
    }));
    EXPECT_EQ(settings.panes()[0].kind, PaneSource::tmux);
    EXPECT_EQ(settings.panes()[0].session, "main");
    ASSERT_TRUE(settings.binary(MultiplexerKind::tmux));

    settings.refreshTmux();
    EXPECT_EQ(fakes.executor.pendingCount(), 1u) << "tmux is asked away from the main thread";
    fakes.executor.runPending();
    EXPECT_EQ(settings.tmuxActiveSession(), "main");
}

TEST_F(PaneDetectionTest, ADetectionOvertakenBySwitchingTmuxOffLeavesNoPanes) {
    ASSERT_TRUE(server.isRunning());
    ASSERT_GE(server.attachClient(), 0);
    SettingsModel& settings = makeModel();
    settings.refreshDetection();
    // The detection is queued but has not run, so the switch-off below gets ahead of it.
    ASSERT_EQ(fakes.executor.pendingCount(), 1u);

    settings.setEnabled(MultiplexerKind::tmux, false);
    fakes.executor.runPending();
    EXPECT_TRUE(settings.panes().isEmpty());
}

} // namespace
} // namespace velto
