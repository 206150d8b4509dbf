#pragma once

#include "velto/cli/command_line.h"
#include "velto/config/voice_config.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

class AudioDevices;
class Microphone;

// What `velto test-voice [FILE] [--seconds N]` asks for.
struct VoiceTestRequest {
    // Nothing: record from the microphone.
    std::optional<QString> file;
    double seconds = 4.0;
};

// Reads the arguments after the command word: "--seconds" takes the next argument as the duration (4.0 when
// it is not a finite decimal number); any other argument that does not begin with "-" is the file, the last
// one winning; other options, and a "--seconds" in last position, are ignored.
VoiceTestRequest parseVoiceTestArguments(const QStringList& arguments);

// Where the five variants of a voice test go, in the order they are written.
struct VoiceTestFiles {
    QString raw;
    QString subtle;
    QString deep;
    QString high;
    QString current;
};

// The pitch shifts (cents) and rates drawn for the deep and the high variant.
struct VoiceTestDraws {
    float deepCents = 0;
    float deepRate = 1;
    float highCents = 0;
    float highRate = 1;
};

// The lines that list the written files, from the blank line before the heading to the blank line after the
// current settings' file.
QStringList voiceTestReport(const VoiceTestFiles& files, const VoiceTestDraws& draws,
                            const VoiceConfig& voice);
// The lines that say how to play the files again, their comments lined up, with a blank line after them.
QStringList voiceTestReplayLines(const VoiceTestFiles& files);

// Records `seconds` from the microphone, or reads `file`, writes the raw audio and four disguises of it as
// WAV files into the user's private runtime folder, prints where, and plays the raw and the deep one; fails
// when a playback fails.
ExitStatus testVoiceprint(const VoiceTestRequest& request, Microphone& microphone, AudioDevices& audio);

// Plays an audio file and returns once it has been heard; why it could not be played, or nothing.
std::optional<QString> playAudio(const QString& path, AudioDevices& audio);

// The `test-voice` command on the real microphone and audio server.
ExitStatus runTestVoice(const PreparedArguments& arguments);

} // namespace velto
