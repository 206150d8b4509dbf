/*
 * Finds a multiplexer's executable, runs it, and reduces a process's argument vector to a program
 * name. locateBinary() takes the first executable file among the paths that binaryCandidates()
 * lists, and run() hands such a path to the child-process runner. commandName() stands apart from
 * both and works on the arguments alone.
 */
#include "velto/multiplexers/multiplexer.h"

#include "base/child_process.h"
#include "base/executable_search.h"

#include <QDir>
#include <QSet>

namespace velto {
namespace {

// "/usr/bin/" gives "bin"; the size test keeps a lone "/" from being cut down to nothing.
QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path == u'/' ? path : path.section(u'/', -1);
}

// "agent.mjs" gives "agent", "archive.tar.gz" gives "archive.tar"; a leading dot does not start an extension.
QString withoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Only whole names match, so a name with a version such as "python3.12" is not taken for an
// interpreter.
bool isInterpreter(const QString& name) {
    static const QSet<QString> interpreters{"node", "bun", "deno", "python", "python3",
                                            "ruby", "npx", "bunx", "uv",     "uvx"};
    return interpreters.contains(name);
}

} // namespace

// Client "/dev/pts/3" in tmux session "work" gives "tmux/work//dev/pts/3". PaneTracker relies on
// the key staying the same while the client's pane or program changes.
QString PaneFocus::key() const {
    return rawName(kind) + u'/' + session + u'/' + clientId;
}

QStringList binaryCandidates(MultiplexerKind kind, const std::optional<QString>& configured,
                             const QString& home, const std::optional<QString>& pathVariable) {
    const QString name = rawName(kind);
    QStringList candidates;
    if (configured) {
        const QString& value = *configured;
        // With home "/home/u", "~/bin/tmux" becomes "/home/u/bin/tmux" and "~" alone becomes the
        // home directory; the "~name" form is left as it is.
        if (value == u'~' || value.startsWith(QStringLiteral("~/")))
            candidates << home + value.mid(1);
        else
            candidates << value;
    }
    candidates << home + QStringLiteral("/.local/share/mise/installs/") + name + QStringLiteral("/latest/") +
                      name
               << home + QStringLiteral("/.local/share/mise/installs/") + name +
                      QStringLiteral("/latest/bin/") + name
               << QStringLiteral("/opt/homebrew/bin/") + name << QStringLiteral("/usr/local/bin/") + name
               << home + QStringLiteral("/.cargo/bin/") + name << home + QStringLiteral("/.local/bin/") + name
               << home + QStringLiteral("/.nix-profile/bin/") + name;
    if (pathVariable) {
        for (const QString& directory : absolutePathDirectories(*pathVariable))
            candidates << directory + u'/' + name;
    }
    return candidates;
}

std::optional<QString> locateBinary(MultiplexerKind kind, const std::optional<QString>& configured) {
    std::optional<QString> path;
    if (qEnvironmentVariableIsSet("PATH"))
        path = qEnvironmentVariable("PATH");
    // A configured path that is not executable does not end the search: the install folders and
    // PATH are still tried after it.
    for (const QString& candidate : binaryCandidates(kind, configured, QDir::homePath(), path)) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> Multiplexer::run(const QString& binary, const QStringList& arguments,
                                        std::chrono::milliseconds limit, const QStringList& unsetEnvironment) {
    const ChildResult result = runChild({.program = binary,
                                         .arguments = arguments,
                                         .environment = {QStringLiteral("LC_ALL=en_US.UTF-8")},
                                         .unsetEnvironment = unsetEnvironment,
                                         .limit = limit});
    if (!result)
        return std::nullopt;
    // A successful command that prints nothing gives an empty string, not nothing, so callers can
    // use has_value() as the test for success.
    return QString::fromUtf8(result.value());
}

QString Multiplexer::commandName(const QStringList& argv) {
    QStringList arguments;
    for (const QString& argument : argv) {
        // The test for "=" applies at every position, so an option such as "--port=80" is dropped
        // along with assignments like "A=1".
        if (!argument.isEmpty() && !argument.contains(u'='))
            arguments << argument;
    }
    if (arguments.isEmpty() || arguments.first() == QStringLiteral("N/A"))
        return {};
    QString name = lastPathComponent(arguments.first());
    // Removed before the interpreter test, so that "-zsh" gives "zsh" and a dash cannot hide an
    // interpreter's name.
    if (name.startsWith(u'-'))
        name.remove(0, 1);
    if (!isInterpreter(name))
        return name;
    // The first argument that is not an option counts as the script: "node --inspect
    // /opt/agent.mjs" skips "--inspect" and gives "agent". An interpreter with no such argument
    // keeps its own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(u'-'))
            return withoutExtension(lastPathComponent(arguments[i]));
    }
    return name;
}

} // namespace velto
