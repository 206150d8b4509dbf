// The browser host as the browser sees it: the built `velto-browser-host` started over pipes, with the home
// of a private user database (nss_wrapper), answering the extension's messages one at a time.
//   - GetConfig/<configuration>: one {"command":"getConfig"} and its answer, again and again on one port,
//     with a configuration saved an hour before, of 4 MB of other sections ("large") or one nested two
//     million deep before the section ("deep"): "request_ms", the mean time of a request, at most 2 ms once
//     the first answer is known. The file's time of change is the run's own start, too recent to tell a
//     change, so each request compares the file's bytes with those of the answer: what a request costs on
//     a file system whose times cannot tell.
//   - NestedRequest: one message of 1 MB of nested brackets and its answer: "request_ms" at most 50, and the
//     host's peak memory ("peak_mb") at most 16 MB.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/browser_host_bench
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString hostProgram = QStringLiteral(VELTO_BUILD_DIR "/velto-browser-host");
constexpr int waitMs = 60000;

std::string frame(const std::string& message) {
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string framed(sizeof length, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    return framed + message;
}

// The host in a private home whose configuration file holds `config`, found through the user database as the
// host finds it.
class Host {
public:
    explicit Host(const QByteArray& config) {
        const QString home = folder_.filePath(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/.config/velto"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Saved an hour ago, as a configuration is while the browser asks.
        const QString path = home + QStringLiteral("/.config/velto/config.json");
        write(path, config);
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        const QByteArray uid = QByteArray::number(::getuid());
        const QByteArray gid = QByteArray::number(::getgid());
        write(folder_.filePath(QStringLiteral("passwd")),
              "bench:x:" + uid + ':' + gid + ":Bench:" + QFile::encodeName(home) + ":/bin/sh\n");
        write(folder_.filePath(QStringLiteral("group")), "benches:x:" + gid + ":\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELTO_NSS_WRAPPER_LIBRARY));
        environment.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), folder_.filePath(QStringLiteral("passwd")));
        environment.insert(QStringLiteral("NSS_WRAPPER_GROUP"), folder_.filePath(QStringLiteral("group")));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        process.setProcessEnvironment(environment);
        process.start(hostProgram, {QStringLiteral("chrome-extension://bench/")});
        process.waitForStarted(waitMs);
    }
    ~Host() {
        process.closeWriteChannel();
        if (!process.waitForFinished(waitMs))
            process.kill();
        process.waitForFinished(waitMs);
    }

    // Sends one message and reads its answer; nothing when none came.
    std::optional<std::string> ask(const std::string& message) {
        const std::string framed = frame(message);
        process.write(framed.data(), static_cast<qint64>(framed.size()));
        while (process.bytesToWrite() > 0)
            if (!process.waitForBytesWritten(waitMs))
                return std::nullopt;
        if (!waitForBytes(4))
            return std::nullopt;
        std::uint32_t length = 0;
        process.read(reinterpret_cast<char*>(&length), sizeof length);
        if (!waitForBytes(length))
            return std::nullopt;
        return process.read(length).toStdString();
    }

    // The most memory the host has held, in MB.
    double peakMegabytes() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        return -1;
    }

    QProcess process;

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    bool waitForBytes(qint64 count) {
        while (process.bytesAvailable() < count)
            if (!process.waitForReadyRead(waitMs))
                return false;
        return true;
    }

    QTemporaryDir folder_;
};

const char section[] = R"("safariPiP":{"enabled":true,"sites":["video.example"]})";

// About 4 MB of other sections before the picture-in-picture section.
QByteArray largeConfig() {
    QByteArray config = "{\"rules\":{";
    for (int index = 0; config.size() < 4 * 1024 * 1024 - 4096; ++index) {
        if (index > 0)
            config += ',';
        config += "\"org.example.application" + QByteArray::number(index) + "\":\"xkb:us\"";
    }
    return config + "}," + section + '}';
}

// Another key nested two million deep before the section: 4 MB.
QByteArray deepConfig() {
    constexpr qsizetype depth = 2'000'000;
    return "{\"other\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + ',' + section + '}';
}

void GetConfig(benchmark::State& state, QByteArray (*config)()) {
    Host host(config());
    const std::string getConfig = R"({"command":"getConfig"})";
    if (!host.ask(getConfig)) {
        state.SkipWithError("the host gave no answer");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const std::optional<std::string> answer = host.ask(getConfig);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!answer || answer->find("video.example") == std::string::npos) {
            state.SkipWithError("the host gave a wrong answer");
            return;
        }
    }
    state.counters["request_ms"] = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["request_ms_at_most"] = 2;
}
BENCHMARK_CAPTURE(GetConfig, large, largeConfig)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(GetConfig, deep, deepConfig)->Unit(benchmark::kMillisecond)->Iterations(5);

void NestedRequest(benchmark::State& state) {
    constexpr qsizetype depth = 512 * 1024;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Host host("{}");
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const std::optional<std::string> answer = host.ask(nested);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (answer != R"({"status":"ok"})") {
            state.SkipWithError("the host gave a wrong answer");
            return;
        }
        peak = std::max(peak, host.peakMegabytes());
    }
    state.counters["request_ms"] = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["request_ms_at_most"] = 50;
    state.counters["peak_mb"] = peak;
    state.counters["peak_mb_at_most"] = 16;
}
BENCHMARK(NestedRequest)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
