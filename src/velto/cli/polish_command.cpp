/*
 * Sends text from the command line to OpenRouter and prints the polished answer. The arguments are
 * parsed first, then the configuration supplies the prompt and the default model, and the key is
 * looked up before any network object is made. The request is asynchronous, but the command blocks
 * in an event loop until its outcome arrives. Usage faults, a missing key and a failed request
 * each end the command with their own message.
 */
#include "velto/cli/polish_command.h"

#include "base/console.h"
#include "velto/cli/cloud_command.h"
#include "velto/cli/desktop.h"
#include "velto/config/config.h"
#include "velto/config/credentials.h"
#include "velto/config/settings_route.h"
#include "velto/polish/open_router.h"

#include <QElapsedTimer>

namespace velto {

std::optional<PolishRequest> parsePolishArguments(const QStringList& arguments) {
    // Skips the command word at position 0.
    QStringList words = arguments.mid(1);
    PolishRequest request;
    // Must come before the join, since it removes the option and its value from the words:
    // {"--model", "m", "Hello", "there"} gives the model "m" and the text "Hello there".
    request.model = takeOptionValue(words, QStringLiteral("--model"));
    request.text = words.join(QLatin1Char(' '));
    if (request.text.isEmpty())
        return std::nullopt;
    return request;
}

ExitStatus runPolish(const PreparedArguments& arguments) {
    const std::optional<PolishRequest> request = parsePolishArguments(arguments.arguments);
    if (!request) {
        printLine(QStringLiteral("Usage: velto polish [--model id] <text>"));
        return ExitStatus::usage;
    }
    // Loaded before the key is checked, so a missing configuration file can be created even when
    // the command then fails for lack of a key.
    const PolishConfig polish = loadConfigSeeingInputSources().polish;
    const QString model = request->model.value_or(polish.model);
    const std::optional<QString> key = storedCredential(Keychain::openRouterAccount);
    if (!key) {
        printLine(OpenRouter::missingKey().message +
                  QStringLiteral(" (%1)").arg(settingsRoute(QStringLiteral("Polish"))));
        return ExitStatus::failure;
    }

    // Made only once the key is known. The client works through this context's session, so the
    // context is declared first and outlives it.
    CloudCommandContext context;
    const OpenRouter client(context.session());
    const QString& prompt = polish.prompt.isEmpty() ? OpenRouter::defaultPrompt : polish.prompt;
    // Times the request and the wait for it, not the loading of settings or key. The result is in
    // nanoseconds, so 812400000 is divided by 1e6 and printed as "812 ms".
    QElapsedTimer started;
    started.start();
    // Capturing by reference is sound here because wait() does not return before the outcome is
    // in, so the request, key and prompt outlive the call.
    const auto result = CloudCommandContext::wait<OpenRouter::Outcome>([&](OpenRouter::Completion done) {
        return client.polish(request->text, *key, model, prompt, std::move(done));
    });
    if (!result.ok()) {
        // The message can quote the service's answer.
        printLine(printable(result.failure().message));
        return ExitStatus::failure;
    }
    // Qt's formatting, which writes a point whatever the user's locale.
    printLine(model +
              QString::asprintf(" \u00B7 %.0f ms", static_cast<double>(started.nsecsElapsed()) / 1e6));
    printServiceText(result.value());
    return ExitStatus::success;
}

} // namespace velto
