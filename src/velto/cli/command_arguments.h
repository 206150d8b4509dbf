#pragma once

#include "velto/app/exit_status.h"

#include <QString>
#include <QStringList>

#include <optional>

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

// Removes the first `option` in `arguments` that has another argument after it, together with that argument,
// and gives that argument; nothing when there is none (an `option` in last place stays where it is).
std::optional<QString> takeOptionValue(QStringList& arguments, const QString& option);

// The process arguments as Qt holds them, decoded as file names are.
QStringList processArguments(int argc, char** argv);

} // namespace velto
