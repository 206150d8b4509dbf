/*
 * Turns the raw process arguments into the word that picks a command and the list that the command
 * then parses.
 */
#include "velto/cli/command_arguments.h"

#include <QFile>

namespace velto {

PreparedArguments prepareArguments(const QStringList& processArguments) {
    PreparedArguments prepared;
    // Starts at 1 because position 0 holds the program path.
    for (qsizetype index = 1; index < processArguments.size(); ++index)
        if (!processArguments[index].startsWith(QLatin1String("-psn_")))
            prepared.arguments.append(processArguments[index]);
    // The word is copied, not taken out, so a command's own parsing has to skip position 0.
    prepared.word = prepared.arguments.isEmpty() ? QStringLiteral("settings") : prepared.arguments.first();
    return prepared;
}

std::optional<QString> takeOptionValue(QStringList& arguments, const QString& option) {
    // The bound leaves room for a value: from {"--model", "a", "hi"} the option "--model" gives
    // "a" and leaves {"hi"}, while {"hi", "--model"} gives nothing and stays unchanged.
    for (qsizetype index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == option) {
            QString value = arguments[index + 1];
            arguments.remove(index, 2);
            return value;
        }
    }
    return std::nullopt;
}

QStringList processArguments(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));
    return arguments;
}

} // namespace velto
