#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace velto::test {

// Another application's one-line text field on the test's display, in a process of its own: a Qt line edit
// (line_edit_program) or a GTK entry (gtk_entry_program.py), with the environment given (the input method its
// toolkit takes). The process is killed when the object goes.
class LineEditProgram final {
public:
    enum class Toolkit { qt, gtk };
    // The program writes the field's text to `file`.
    LineEditProgram(Toolkit toolkit, const QString& file, QProcessEnvironment environment);
    ~LineEditProgram();
    LineEditProgram(const LineEditProgram&) = delete;
    LineEditProgram& operator=(const LineEditProgram&) = delete;

    // Waits until its field has the keyboard focus, running `whileWaiting` at each look; false when that
    // never happened.
    bool waitUntilFocused(const std::function<void()>& whileWaiting = {});
    // The field's text as last written.
    QString text() const;
    qint64 processId() const { return process_.processId(); }

private:
    QString file_;
    QProcess process_;
};

} // namespace velto::test
