#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velto::test {

// A terminal emulator installed on the machine, as a test starts it on its private display.
struct TerminalKind {
    const char* name;
    // The application identifier the program gives its windows.
    const char* applicationId;
    const char* windowClass;
    // The terminal's command line before the program it runs.
    QStringList command;
    // The option after which the program's command line follows.
    const char* executeOption = "-e";
    // The terminal takes the program as one string of its own syntax: it is given a script to run instead.
    bool programAsOneArgument = false;
    // The key that closes what the terminal shows in front of its text at its first start in a new home
    // (terminology's choice of a scale, which takes every key and click until it is closed).
    const char* firstStartKey = nullptr;
};

// xterm, which takes no copy chord and pastes the primary selection with Shift-Insert, and Alacritty, which
// takes Control-Shift-C and -V.
const std::vector<TerminalKind>& terminalKinds();
// The terminals Debian packages besides, which the table of known terminals does not name, and a terminal
// embedded in a tabbing wrapper (XEmbed), whose top-level window has a class of its own and no process.
const std::vector<TerminalKind>& desktopTerminalKinds();
// For the names of parameterised cases and their failure messages.
std::string nameOf(const TerminalKind& kind);
void PrintTo(const TerminalKind& kind, std::ostream* out);

// A real terminal on the test's display running a program that prints one line, then writes every byte it
// reads, as it comes, to a file. A Control-C that reached the terminal would end the program, and with it the
// terminal; a Control-V would arrive as a character. The terminal is killed when the object goes.
class RecordingTerminal final {
public:
    // `received` is the file the program writes to.
    RecordingTerminal(const TerminalKind& kind, const QString& shownLine, const QString& received);
    // A terminal that runs `program` (a command line), which shows `shownLine` on the terminal's first line
    // and then creates the file `ready`.
    RecordingTerminal(const TerminalKind& kind, const QStringList& program, const QString& shownLine,
                      const QString& ready);
    ~RecordingTerminal();
    RecordingTerminal(const RecordingTerminal&) = delete;
    RecordingTerminal& operator=(const RecordingTerminal&) = delete;

    // Waits until the program runs and the terminal's window is shown; false when either never happened.
    // `whileWaiting` runs at each look while the window is awaited.
    bool waitUntilShown(const std::function<void()>& whileWaiting = {});
    // Selects the line the program printed with a triple click at `point` in the window, as the user would,
    // until the primary selection holds it (xterm ends it with the line feed).
    bool selectShownLine(QPoint point = QPoint(12, 8));
    // What the program has read so far.
    QByteArray received() const;
    bool isRunning() const { return process_.state() == QProcess::Running; }
    // The terminal's own process.
    qint64 processId() const { return process_.processId(); }
    QString window() const { return window_; }

private:
    TerminalKind kind_;
    QString shownLine_;
    QString received_;
    QProcess process_;
    QString window_;
};

} // namespace velto::test
