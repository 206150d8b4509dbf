#include "velto/multiplexers/hook_signals.h"

#include "base/utf8_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace velto {

namespace Hooks {

QString focusSignal(MultiplexerKind kind) {
    return QStringLiteral("com.korvane.velto.") + rawName(kind);
}

bool shellHookInstalled() {
    return Signals::installed(shellSnippet, shellConfigFiles);
}

bool tmuxHookInstalled() {
    return Signals::installed(tmuxSnippet, tmuxConfigFiles);
}

} // namespace Hooks

namespace Signals {
namespace {

QString keyFor(const QString& name) {
    return QStringLiteral("lastSignal.") + name;
}

// White space without line breaks: spaces, tabs and the other Unicode space separators.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString& line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line[start]))
        ++start;
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

bool sourcesSnippet(const QString& rawLine, const QString& snippet) {
    const QString line = trimBlanks(rawLine);
    if (line.startsWith(u'#') || !line.contains(snippet))
        return false;
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    return words.contains(QStringLiteral("source")) || words.contains(QStringLiteral("source-file")) ||
           words.contains(QStringLiteral("."));
}

} // namespace

void record(QSettings& defaults, const QString& name, const QDateTime& at) {
    // To the second, as the settings show it: the hooks signal many times a second, and each change of the
    // value rewrites the whole file, while a signal within the second of the stored one tells nothing new.
    const QDateTime second = at.addMSecs(-at.time().msec());
    if (last(defaults, name) != second)
        defaults.setValue(keyFor(name), second);
}

std::optional<QDateTime> last(const QSettings& defaults, const QString& name) {
    const QVariant value = defaults.value(keyFor(name));
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}

bool installed(const QString& snippet, const QStringList& files) {
    const QDir home = QDir::home();
    if (!QFileInfo::exists(home.filePath(QStringLiteral(".config/velto/") + snippet)))
        return false;
    for (const QString& file : files) {
        const std::optional<QString> text = readUtf8File(home.filePath(file), userTextFileLimit);
        if (!text)
            continue;
        for (const QString& line : text->split(u'\n', Qt::SkipEmptyParts)) {
            if (sourcesSnippet(line, snippet))
                return true;
        }
    }
    return false;
}

} // namespace Signals

} // namespace velto
