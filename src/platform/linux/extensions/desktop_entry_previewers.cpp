/*
 * Turns a previewer on or off by writing or deleting its desktop entry, and reads the state back
 * from that same file, so no second record can disagree with it. apply() hands its work to the
 * worker pool and returns at once, while ensureRegistered() waits for the outcome of its own
 * write. state() reads the file on the calling thread and can therefore still give the old answer
 * while an apply is pending.
 */
#include "platform/linux/extensions/desktop_entry_previewers.h"

#include "base/atomic_file.h"
#include "base/child_process.h"
#include "platform/linux/extensions/extension_programs.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtConcurrent>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcPreviewers, "velto.platform.previewers")

// The file types each previewer is offered for.
std::optional<QString> mimeTypesOf(const QString& id) {
    if (id == QLatin1String(QuickLookExtension::markdownId))
        return QStringLiteral("text/markdown;text/x-markdown;");
    if (id == QLatin1String(QuickLookExtension::jsonId))
        return QStringLiteral("application/json;application/x-ndjson;application/geo+json;");
    return std::nullopt;
}

// The program as the first word of an Exec line: quoted, with the characters that are special inside quotes
// escaped by a backslash, and then every backslash doubled again for the entry's string value.
QString execProgram(const QString& program) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // This pass must come last, because it also doubles the backslashes added above. The path
    // /opt/a$b first becomes "/opt/a\$b" and then "/opt/a\\$b"; a backslash in the path itself
    // ends up as four.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// A path the desktop cannot run from an entry: a field code "%" survives no escaping in GIO, and control
// characters break the line.
bool fitsAnEntry(const QString& program) {
    for (const QChar c : program)
        if (c == QLatin1Char('%') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The value of `key` in the entry's main group; nothing when absent.
std::optional<QString> entryValue(const QByteArray& entry, QStringView key) {
    bool inMainGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Other groups, such as those for desktop actions, may hold the same keys, so a line
        // counts only while the latest header was the main group's.
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A position above 0 rules out lines without "=" and lines with an empty key. The whole
        // key is compared, so "Hidden = true" is found for Hidden, but "#Hidden=true" is not. The
        // first match wins.
        if (inMainGroup && equals > 0 && QStringView(line).left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

DesktopEntryQuickLookExtension::DesktopEntryQuickLookExtension(QString applications, ProgramLocator locate)
    : applications_(std::move(applications))
    , locate_(locate ? std::move(locate) : ProgramLocator([](const QString& id) {
          return ExtensionPrograms::locate(id);
      })) {
    // With one thread, applies run in the order they were asked for, so the last of several for
    // the same identifier decides its state.
    worker_.setMaxThreadCount(1);
}

DesktopEntryQuickLookExtension::~DesktopEntryQuickLookExtension() {
    worker_.waitForDone();
}

QString DesktopEntryQuickLookExtension::userApplicationsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications");
}

std::optional<QByteArray> DesktopEntryQuickLookExtension::entry(const QString& id, const QString& program) {
    const std::optional<QString> mimeTypes = mimeTypesOf(id);
    if (!mimeTypes || !fitsAnEntry(program))
        return std::nullopt;
    // arg() replaces only a percent sign followed by a digit, so %f stays in the line for the
    // desktop to fill with the chosen file.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velto Preview\n"
                          "NoDisplay=true\n"
                          "Exec=%1 %f\n"
                          "MimeType=%2\n")
        .arg(execProgram(program), *mimeTypes)
        .toUtf8();
}

// A write that fails shows only in the log or through state(), as nothing is returned here. Once
// the file is deleted, state() gives notInstalled; State::off comes only from an entry with
// Hidden=true, which enabling replaces by one without that line.
void DesktopEntryQuickLookExtension::apply(const QString& id, bool enabled) {
    worker_.start([this, id, enabled] {
        if (enabled)
            writeEntry(id);
        else
            QFile::remove(entryPath(id));
        refreshMimeCache();
    });
}

bool DesktopEntryQuickLookExtension::ensureRegistered(const QString& id) {
    // An entry switched off with Hidden=true also counts as registered and is left as it is.
    if (state(id) != State::notInstalled)
        return true;
    // On the worker, so that the MIME cache is never rebuilt by two at a time.
    const bool written = QtConcurrent::run(&worker_, [this, id] {
                             const bool wrote = writeEntry(id);
                             if (wrote)
                                 refreshMimeCache();
                             return wrote;
                         }).result();
    // The entry is read back, so true means that it can be opened where state() looks for it.
    return written && state(id) != State::notInstalled;
}

QuickLookExtension::State DesktopEntryQuickLookExtension::state(const QString& id) const {
    QFile file(entryPath(id));
    if (!mimeTypesOf(id) || !file.open(QIODevice::ReadOnly))
        return State::notInstalled;
    // An entry without a Hidden key gives nullopt, which is unequal to "true" and so counts as on.
    return entryValue(file.readAll(), u"Hidden") == QLatin1String("true") ? State::off : State::on;
}

void DesktopEntryQuickLookExtension::waitForApplies() {
    worker_.waitForDone();
}

QString DesktopEntryQuickLookExtension::entryPath(const QString& id) const {
    return applications_ + QLatin1Char('/') + id + QStringLiteral(".desktop");
}

bool DesktopEntryQuickLookExtension::writeEntry(const QString& id) {
    // The locator is asked at every write, so the next apply picks up a program that has moved.
    const std::optional<QString> program = locate_(id);
    if (!program)
        return false;
    const std::optional<QByteArray> bytes = entry(id, *program);
    if (!bytes) {
        qCWarning(lcPreviewers).noquote()
            << QStringLiteral("Cannot register %1: a desktop entry cannot run a program whose path holds "
                              "\"%\" or a control character")
                   .arg(*program);
        return false;
    }
    // mkpath() also makes missing parent folders, and does nothing when the folder is there.
    QDir().mkpath(applications_);
    if (const std::optional<QString> error = writeFileAtomically(entryPath(id), *bytes)) {
        qCWarning(lcPreviewers).noquote() << *error;
        return false;
    }
    return true;
}

void DesktopEntryQuickLookExtension::refreshMimeCache() const {
    // Without the tool the entry stays as written, and only the cache is left as it was.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    // Its outcome tells nothing the next state query does not.
    static_cast<void>(runChild(
        ChildProcess{.program = tool, .arguments = {applications_}, .limit = std::chrono::seconds(10)}));
}

} // namespace velto
