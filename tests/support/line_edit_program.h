#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace velto::test {

// Another application's Qt line edit on the test's display, in a process of its own (line_edit_program), with
// the environment given (the input method its toolkit takes). The process is killed when the object goes.
class LineEditProgram final {
public:
    // The program writes the line edit's text to `file`.
    LineEditProgram(const QString& file, QProcessEnvironment environment);
    ~LineEditProgram();
    LineEditProgram(const LineEditProgram&) = delete;
    LineEditProgram& operator=(const LineEditProgram&) = delete;

    // Waits until its line edit has the keyboard focus; false when that never happened.
    bool waitUntilFocused();
    // The line edit's text as last written.
    QString text() const;
    qint64 processId() const { return process_.processId(); }

private:
    QString file_;
    QProcess process_;
};

} // namespace velto::test
