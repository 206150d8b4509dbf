/*
 * Starts the field's program and follows it through one file: its appearance signals keyboard
 * focus, its content is the field's text. Construction only launches the process, so
 * waitUntilFocused() comes before text().
 */
#include "support/line_edit_program.h"

#include <QFile>
#include <QTest>

#include <utility>

namespace velto::test {

LineEditProgram::LineEditProgram(Toolkit toolkit, const QString& file, QProcessEnvironment environment)
    : file_(file) {
    // A file left from an earlier run would make waitUntilFocused() return true too early.
    QFile::remove(file_);
    // Overrides what the caller's environment names, so either toolkit opens its window on X11.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    process_.setProcessEnvironment(environment);
    if (toolkit == Toolkit::qt) {
        process_.setProgram(QStringLiteral(VELTO_LINE_EDIT_PROGRAM));
        process_.setArguments({file_});
    } else {
        // Debian's Python, which has the GTK bindings, whatever other Python the path finds first.
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(VELTO_GTK_ENTRY_PROGRAM), file_});
    }
    process_.start();
}

LineEditProgram::~LineEditProgram() {
    process_.kill();
    process_.waitForFinished(20000);
}

bool LineEditProgram::waitUntilFocused(const std::function<void()>& whileWaiting) {
    // Up to 20 seconds for the start, then up to 20 more for the file.
    return process_.waitForStarted(20000) && QTest::qWaitFor(
                                                 [&] {
                                                     if (whileWaiting)
                                                         whileWaiting();
                                                     return QFile::exists(file_);
                                                 },
                                                 20000);
}

QString LineEditProgram::text() const {
    QFile file(file_);
    // A file that cannot be opened reads the same as an empty field.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace velto::test
