/*
 * Turns the text of a desktop file into a DesktopFile, and works out which folders hold such
 * files, what lists and menus show of an entry, and which arguments its Exec line stands for. The
 * functions share no state. An Exec value is decoded in two steps whose order matters:
 * readDesktopFile() resolves the string escapes, then execArguments() takes quotes and field codes
 * out of the result.
 */
#include "platform/desktop_entries.h"

#include "base/bounded_file.h"

#include <QDir>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace velto {
namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 maxDesktopFileBytes = 1024 * 1024;

// The value of a string key with its escapes (\s, \n, \t, \r, \\) resolved.
QString unescapedValue(QStringView value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and stays.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            text += QLatin1Char(' ');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        // Covers the doubled backslash; any other escaped character is kept without its backslash.
        default:
            text += value[i];
            break;
        }
    }
    return text;
}

// Only the exact lower-case word counts; "True" and "1" read as false.
bool isTrue(QStringView value) {
    return value == QLatin1String("true");
}

// The keys of a localised value in the user's language, most specific first: "Name[de_DE]", "Name[de]".
QStringList localizedKeys(const QString& key) {
    const QString language = QLocale().name();
    QStringList keys{key + QLatin1Char('[') + language + QLatin1Char(']')};
    const qsizetype underscore = language.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        keys << key + QLatin1Char('[') + language.left(underscore) + QLatin1Char(']');
    return keys;
}

// The field codes of an Exec line, dropped: each stands for something the program is opened with.
bool isFieldCode(QChar c) {
    return QStringView(u"fFuUdDnNickvm").contains(c);
}

} // namespace

// Without any name there is no result, and DesktopApplicationIndex then passes over the entry
// instead of listing a blank one.
std::optional<DesktopEntry> shownEntry(const DesktopFile& file) {
    const QString& name = file.localizedName.isEmpty() ? file.name : file.localizedName;
    if (name.isEmpty())
        return std::nullopt;
    return DesktopEntry{name, file.icon};
}

bool showsInMenusOf(const DesktopFile& entry, const QStringList& desktops) {
    if (entry.hidden || entry.noDisplay)
        return false;
    const auto namesOne = [&desktops](const QStringList& list) {
        return std::any_of(desktops.cbegin(), desktops.cend(), [&list](const QString& desktop) {
            return list.contains(desktop, Qt::CaseInsensitive);
        });
    };
    // One common name is enough: for the desktops "ubuntu" and "GNOME", OnlyShowIn=GNOME;Unity
    // lets the entry through, though NotShowIn=GNOME would still rule it out.
    if (!entry.onlyShowIn.isEmpty() && !namesOne(entry.onlyShowIn))
        return false;
    return !namesOne(entry.notShowIn);
}

std::optional<DesktopFile> readDesktopFile(const QString& path) {
    // Read up to the limit, whatever size the file claims: a file of /proc says 0 and never ends.
    auto read = readFileStart(path, maxDesktopFileBytes + 1);
    const auto* start = std::get_if<FileStart>(&read);
    // One byte more than the limit was asked for, so a file of exactly 1,048,576 bytes passes and
    // a larger one is told by the extra byte.
    if (!start || start->bytes.size() > maxDesktopFileBytes)
        return std::nullopt;
    const QStringList nameKeys = localizedKeys(QStringLiteral("Name"));
    // The index in nameKeys of the best translation so far, lower being better. With the keys
    // Name[de_DE] and Name[de] it starts at 2, past the end; Name[de] makes it 1, Name[de_DE] then
    // 0, and a later Name[de] is ignored.
    qsizetype namePrecision = nameKeys.size();
    DesktopFile entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray& rawLine : start->bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as [Desktop Action new-window], may have a Name and an Exec of
            // their own, which must not replace the entry's.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        // Split at the first "=", since the value may hold more: Exec=env A=1 prog keeps "env A=1
        // prog" whole.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QStringView value = QStringView(line).mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = unescapedValue(value);
        else if (const qsizetype precision = nameKeys.indexOf(key);
                 precision >= 0 && precision < namePrecision) {
            entry.localizedName = unescapedValue(value);
            namePrecision = precision;
        } else if (key == QLatin1String("Icon"))
            entry.icon = unescapedValue(value);
        else if (key == QLatin1String("Exec"))
            entry.exec = unescapedValue(value);
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = unescapedValue(value);
        else if (key == QLatin1String("Type"))
            entry.isApplication = value == QLatin1String("Application");
        else if (key == QLatin1String("Hidden"))
            entry.hidden = isTrue(value);
        else if (key == QLatin1String("NoDisplay"))
            entry.noDisplay = isTrue(value);
        else if (key == QLatin1String("Categories"))
            entry.categories = unescapedValue(value).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("OnlyShowIn"))
            entry.onlyShowIn = unescapedValue(value).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("NotShowIn"))
            entry.notShowIn = unescapedValue(value).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    // Text without the main group is no desktop entry. A missing Name is let through here and
    // dealt with in shownEntry().
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

QStringList applicationFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    // The user's own folder comes first, so its entries stand before the system's in a reading.
    folders << dataHome + QStringLiteral("/applications");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << folder + QStringLiteral("/applications");
    return folders;
}

// Gathers one argument at a time until a blank outside quotes ends it: foo --name="My App" %U
// gives "foo" and "--name=My App".
std::optional<QStringList> execArguments(const QString& exec) {
    QStringList arguments;
    QString argument;
    // Also true for a quoted empty argument, which counts; false after a lone field code, which does not.
    bool hasArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Within quotes a backslash yields the next character as it is, and blanks and "%" have no
        // special meaning.
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else
                argument += c == QLatin1Char('\\') && i + 1 < exec.size() ? exec[++i] : c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasArgument)
                arguments << std::exchange(argument, {});
            hasArgument = false;
        } else if (c == QLatin1Char('"')) {
            // A quote does not begin a new argument: a"b c"d is the single argument "ab cd".
            quoted = hasArgument = true;
        } else if (c == QLatin1Char('%')) {
            if (i + 1 == exec.size())
                return std::nullopt;
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                argument += code;
                hasArgument = true;
            } else if (!isFieldCode(code)) {
                return std::nullopt;
            }
        } else {
            argument += c;
            hasArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    // The last argument may have no blank after it to end it.
    if (hasArgument)
        arguments << argument;
    // A line of field codes alone names no program, so a result holds at least one argument.
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

} // namespace velto
