// The cost of a configuration edit in the running agent, on a private Xvfb display with a private home:
//   - reading and decoding the configuration file, the least an edit costs;
//   - the same edit taking effect in an agent that launched with every feature controller this build has:
//     read, decode, hand it to the daemon and fan the change out to the controllers, the triggers and the
//     hot keys; it should take at most 1.5 times as long as the decoding.
// The two files alternate, so every edit is a real change (of the tmux panel's session).
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/config_fan_out_bench
#include "platform/agent_services.h"
#include "platform/linux/linux_platform.h"
#include "signal_center.h"
#include "velto/app/agent_controller_factory.h"
#include "velto/app/app_delegate.h"
#include "velto/app/create_agent_services.h"
#include "velto/app/shell_services.h"
#include "velto/config/config_file.h"

#include "private_home.h"
#include "x11_desktop.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace velto;

// A home of its own, with two configuration files that differ in one section.
struct Home {
    Home() {
        bench::usePrivateHome(folder.path());
        for (std::size_t i = 0; i < files.size(); ++i) {
            Config config;
            config.tmuxPiP.session = QStringLiteral("session-%1").arg(i);
            files[i] = folder.filePath(QStringLiteral("config-%1.json").arg(i));
            QFile file(files[i]);
            if (file.open(QIODevice::WriteOnly))
                file.write(encodeConfig(config));
        }
    }

    QTemporaryDir folder;
    std::array<QString, 2> files;
};

Home& home() {
    static Home instance;
    return instance;
}

void BM_DecodeConfigFile(benchmark::State& state) {
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readConfigFile(home().files[next++ % 2]));
}
BENCHMARK(BM_DecodeConfigFile)->Unit(benchmark::kMicrosecond);

void BM_ConfigEditThroughTheAgent(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    AgentServices services = createAgentServices(createLinuxPlatformServices(), bench::signalCenter());
    // The agent's log ("Config reloaded." for every edit) would bury the figures.
    services.print = [](const QString&) {};
    ShellServices shell(services);
    AgentControllerFactory factory(shell);
    AppDelegate agent(false, readConfigFile(home().files[0]).config, home().files[0], shell, factory);
    agent.applicationDidFinishLaunching();
    std::size_t next = 1;
    for (auto _ : state)
        agent.configFileChanged(home().files[next++ % 2]);
}
BENCHMARK(BM_ConfigEditThroughTheAgent)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runWidgetBenchmarks(argc, argv, [] { home(); });
}
