#pragma once

#include "velto/cli/command_line.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// What `velto polish [--model id] <text>` asks for.
struct PolishRequest {
    QString text;
    // Nothing: the polish settings' model.
    std::optional<QString> model;
};

// Reads the arguments after the command word: the first "--model" followed by another word takes that word
// as the model; the text is every other word joined by single spaces, a final "--model" included. Nothing
// when the text is empty.
std::optional<PolishRequest> parsePolishArguments(const QStringList& arguments);

// The `polish` command: the text sent straight to the chat-completions service with the user's OpenRouter
// key, the polish settings' prompt and the given or configured model, whatever the polish switches say;
// prints the model and the time taken, then the polished text. Fails without a key or when the request does.
ExitStatus runPolish(const PreparedArguments& arguments);

} // namespace velto
