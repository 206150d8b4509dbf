/*
 * Starts a terminal emulator around a small program and follows it from outside: its window
 * through X11, its input through a file. The tables say how each terminal is started and which
 * window class it shows. The constructor only launches the process; waitUntilShown then finds the
 * window, which selectShownLine needs for its clicks. The file serves twice, as the sign that the
 * program is ready and as the record of what it read.
 */
#include "support/recording_terminal.h"

#include "support/x11_windows.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

namespace velto::test {
namespace {

// Each wait has this limit to itself: waitUntilShown can use it once for the process and again for
// the window.
constexpr int waitMs = 20000;

} // namespace

const std::vector<TerminalKind>& terminalKinds() {
    // Built once and kept until the test program ends, so references to the entries stay valid.
    static const std::vector<TerminalKind> kinds{
        {"xterm", "xterm", "xterm", {"xterm", "-geometry", "60x6+0+0", "-fa", "DejaVu Sans Mono", "-fs", "14"}},
        {"alacritty",
         "org.alacritty",
         "Alacritty",
         {"alacritty", "-o", "font.size=14", "-o", "window.dimensions.columns=60", "-o", "window.dimensions.lines=6"}},
    };
    return kinds;
}

// urxvt runs without its Perl extensions, whose selection extension makes a triple click select only the
// line's end. terminology is given its program as one file, as its option takes a single command; its
// selection is offered only as UTF-8 text and its own markup.
const std::vector<TerminalKind>& desktopTerminalKinds() {
    // In the last entry tabbed puts its own window id in place of the word "window", and -c ends
    // it with its last tab.
    static const std::vector<TerminalKind> kinds{
        {"xfce4_terminal", "xfce4-terminal", "Xfce4-terminal",
         {"xfce4-terminal", "--disable-server", "--geometry", "60x10"}, "-x"},
        {"lxterminal", "lxterminal", "Lxterminal", {"lxterminal", "--no-remote", "--geometry=60x10"}, "-e", true},
        {"mate_terminal", "mate-terminal", "Mate-terminal",
         {"mate-terminal", "--disable-factory", "--geometry", "60x10"}, "-x"},
        {"qterminal", "qterminal", "qterminal", {"qterminal"}, "-e", true},
        {"st", "st-256color", "st-256color", {"stterm", "-g", "60x10"}},
        {"sakura", "sakura", "Sakura", {"sakura", "--columns", "60", "--rows", "10"}, "-x", true},
        {"xterm_of_class_Foo", "foo", "Foo", {"xterm", "-geometry", "60x10", "-name", "foo", "-class", "Foo"}},
        {"urxvt", "rxvt-unicode", "URxvt",
         {"urxvt", "-pe", "", "-perl-ext-common", "", "-fn", "xft:DejaVu Sans Mono:size=14", "-geometry", "60x10"},
         "-e"},
        {"terminology", "terminology", "terminology", {"terminology", "-g", "60x10"}, "-e", true, "Return"},
        {"st_in_tabbed", "tabbed", "tabbed", {"tabbed", "-c", "-r", "2", "stterm", "-w", "window"}, "-e", true},
    };
    return kinds;
}

std::string nameOf(const TerminalKind& kind) {
    // Google Test accepts only letters, digits and underscores in a case's name, hence
    // "xfce4_terminal" beside the command "xfce4-terminal".
    return kind.name;
}

void PrintTo(const TerminalKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Without the line discipline's echo and line editing every byte goes to the file at once; its signal keys
// stay, so that a Control-C ends the program.
RecordingTerminal::RecordingTerminal(const TerminalKind& kind, const QString& shownLine, const QString& received)
    : RecordingTerminal(kind,
                        {"sh", "-c", "printf '%s\\n' \"$1\"; stty -icanon -echo; exec cat >\"$2\"", "sh", shownLine,
                         received},
                        shownLine, received) {
}

RecordingTerminal::RecordingTerminal(const TerminalKind& kind, const QStringList& program, const QString& shownLine,
                                     const QString& ready)
    : kind_(kind)
    , shownLine_(shownLine)
    , received_(ready) {
    QStringList arguments = program;
    // Each argument goes into single quotes, and a quote inside one closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    if (kind.programAsOneArgument) {
        QString script = QStringLiteral("#!/bin/sh\nexec");
        for (const QString& argument : program)
            script += QStringLiteral(" '") + QString(argument).replace(u'\'', QStringLiteral("'\\''")) +
                      QLatin1Char('\'');
        // The script gets a name of its own, since the existence of `ready` itself means that the
        // program is ready. The file object ends with this block, which flushes and closes the
        // script before the terminal starts; Linux refuses to execute a file that is open for
        // writing.
        QFile file(ready + QStringLiteral(".sh"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(script.toUtf8() + '\n');
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        arguments = QStringList{file.fileName()};
    }
    process_.setProgram(kind.command.first());
    process_.setArguments(kind.command.mid(1) + QStringList{QString::fromLatin1(kind.executeOption)} + arguments);
    // Does not wait; a terminal that cannot be started shows up as false from waitUntilShown.
    process_.start();
}

RecordingTerminal::~RecordingTerminal() {
    process_.kill();
    process_.waitForFinished(waitMs);
}

bool RecordingTerminal::waitUntilShown(const std::function<void()>& whileWaiting) {
    if (!process_.waitForStarted(waitMs))
        return false;
    return QTest::qWaitFor(
        [&] {
            // An empty function must not be called, as that throws. The hook runs before each
            // look, the successful one included.
            if (whileWaiting)
                whileWaiting();
            window_ = X11Windows::visibleOfClass(QString::fromLatin1(kind_.windowClass));
            // The window alone is not enough: the shell creates the file only after it has printed
            // the line and set the terminal's mode, so input sent earlier could be echoed or held
            // back.
            return !window_.isEmpty() && QFile::exists(received_);
        },
        waitMs);
}

bool RecordingTerminal::selectShownLine(QPoint point) {
    const auto primary = [] { return QGuiApplication::clipboard()->text(QClipboard::Selection); };
    return QTest::qWaitFor(
        [&] {
            // Each round clicks anew and gives the selection a second to arrive, which makes about
            // twenty tries at most.
            X11Windows::tripleClick(window_, point);
            // Trimming drops the line feed but also spaces at both ends, so a shown line that
            // begins or ends with a space never matches.
            return QTest::qWaitFor([&] { return primary().trimmed() == shownLine_; }, 1000);
        },
        waitMs);
}

QByteArray RecordingTerminal::received() const {
    QFile file(received_);
    // A file that does not exist yet reads the same as one with nothing in it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace velto::test
