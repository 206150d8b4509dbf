#pragma once

#include "base/enum_cases.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>

namespace velto {

// Where a reported pane comes from; its case name is also its printed form.
enum class PaneSource { zellij, tmux, ghostty };

inline constexpr std::array<EnumCase<PaneSource>, 3> paneSourceCases{{
    {PaneSource::zellij, "zellij"},
    {PaneSource::tmux, "tmux"},
    {PaneSource::ghostty, "ghostty"},
}};
constexpr std::span<const EnumCase<PaneSource>> enumCases(PaneSource) {
    return paneSourceCases;
}

// One terminal pane as a pane integration reports it, with the program that runs in it.
struct PaneFocus {
    PaneSource kind = PaneSource::tmux;
    QString session;
    // tmux: the client's terminal device; Zellij: the client id; Ghostty: the terminal identifier.
    QString clientId;
    QString paneId;
    // The program name from Multiplexer::commandName, "" when none is known.
    QString command;
    bool focused = false;

    // Kind, session and client id joined by "/": it names a client, not a pane (the pane id is left out).
    QString key() const;

    friend bool operator==(const PaneFocus&, const PaneFocus&) = default;
};

// The two terminal multiplexers. The case name is at the same time the executable's file name, the suffix of
// the hook's focus signal and the name its signal time is recorded under.
enum class MultiplexerKind { zellij, tmux };

inline constexpr std::array<EnumCase<MultiplexerKind>, 2> multiplexerKindCases{{
    {MultiplexerKind::zellij, "zellij"},
    {MultiplexerKind::tmux, "tmux"},
}};
constexpr std::span<const EnumCase<MultiplexerKind>> enumCases(MultiplexerKind) {
    return multiplexerKindCases;
}

// Both kinds, Zellij first: the order integrations are listed and queried in.
inline constexpr std::array<MultiplexerKind, 2> allMultiplexerKinds{MultiplexerKind::zellij,
                                                                    MultiplexerKind::tmux};

inline size_t qHash(MultiplexerKind kind, size_t hashSeed = 0) noexcept {
    return static_cast<size_t>(kind) ^ hashSeed;
}

// The places where an executable of `kind` is looked for, in order: the configured value (a leading "~"
// expanded to `home`), the usual per-user and system install folders, then every absolute directory of
// `pathVariable` (nothing when the variable is unset). Relative PATH entries are skipped: they would make
// the result depend on whatever folder the program was started from.
QStringList binaryCandidates(MultiplexerKind kind, const std::optional<QString>& configured,
                             const QString& home, const std::optional<QString>& pathVariable);

// The first candidate of binaryCandidates() (with this user's home and PATH) that is a regular file the
// user may execute; nothing when there is none, so the multiplexer counts as unavailable.
std::optional<QString> locateBinary(MultiplexerKind kind, const std::optional<QString>& configured);

// A multiplexer integration that can be used: its kind and the absolute path of the executable found for it.
struct Multiplexer {
    // The longest a multiplexer command may take, counted from its launch.
    static constexpr std::chrono::milliseconds commandLimit{1000};

    MultiplexerKind kind = MultiplexerKind::tmux;
    QString binary;

    // Runs `binary` with `arguments` through the child-process runner (runChild), with LC_ALL=en_US.UTF-8
    // and without the variables named in `unsetEnvironment`. Gives its standard output (invalid UTF-8
    // repaired) when it exits with status 0 within `limit`; nothing when it cannot be started, fails, is
    // killed, or is still running or holding its output open at the deadline. Blocks the calling thread.
    static std::optional<QString> run(const QString& binary, const QStringList& arguments,
                                      std::chrono::milliseconds limit = commandLimit,
                                      const QStringList& unsetEnvironment = {});

    // The program name per-program rules are keyed by, from the argument vector of a terminal's foreground
    // process: environment assignments and empty arguments are dropped, a login shell's leading "-" is
    // removed, and a script interpreter (node, python3, ...) gives way to the script it runs. "" when
    // nothing is left or the vector is Zellij's "N/A".
    static QString commandName(const QStringList& argv);

    friend bool operator==(const Multiplexer&, const Multiplexer&) = default;
};

} // namespace velto
