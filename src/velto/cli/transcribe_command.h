#pragma once

#include "velto/cli/command_line.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// What `velto transcribe FILE... [--language L] [--simulate-recording]` asks for.
struct TranscribeRequest {
    // The files as typed, in order.
    QStringList files;
    // Nothing: the voice settings' language; "auto": automatic detection.
    std::optional<QString> language;
    // Wait as long as the audio lasts before uploading, warming up the connection meanwhile, as dictation
    // does while the user speaks.
    bool simulateRecording = false;
};

// Reads the arguments after the command word: every "--simulate-recording" turns simulation on; the first
// "--language" followed by another argument takes that argument as the language; everything else, a final
// "--language" included, is a file. Nothing when no argument follows the word.
std::optional<TranscribeRequest> parseTranscribeArguments(const QStringList& arguments);

// The `transcribe` command: each file converted to 16 kHz PCM and sent to the speech-to-text service with
// the voice settings, printing the audio's length, the conversion and upload times and the text. Fails when
// any file does.
ExitStatus runTranscribe(const PreparedArguments& arguments);

} // namespace velto
