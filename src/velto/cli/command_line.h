#pragma once

#include "velto/app/exit_status.h"

#include <QString>
#include <QStringList>

namespace velto {

// The process arguments after preparation.
struct PreparedArguments {
    // The command word: the first remaining argument, or "settings" when none remains.
    QString word;
    // The remaining arguments with the command word at position 0 (empty when the word was defaulted); the
    // feature commands parse their options from here.
    QStringList arguments;
};

// Drops the program path and every argument that begins with "-psn_" (the process-serial-number argument a
// desktop launch may add), wherever it stands.
PreparedArguments prepareArguments(const QStringList& processArguments);

// The help text, 22 lines, without the final newline.
QString helpText();

// The program's entry: prepares the arguments, runs the command that the word names (words are matched
// exactly, case included) and returns the exit status.
ExitStatus runCommandLine(const QStringList& processArguments);

} // namespace velto
