#pragma once

#include "support/background_program.h"
#include "support/temp_home.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velto::test {

// A private PulseAudio server for one test, with no configuration of its own (`pulseaudio -n`): its native
// socket lies in `runtimeFolder`, its default source is a microphone made of a pipe that the test speaks
// into (16-bit samples at the rate and channel count given), and its default sink is a null sink. While the
// object lives, PULSE_SERVER points at it, so the test's own audio clients and the programs it runs reach
// this server and no other. Run as root, pulseaudio only warns. The destructor stops the server.
class PulseAudioServer final {
public:
    PulseAudioServer(const QString& runtimeFolder, int rate, int channels);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool isRunning() const { return running_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

    // Ends the server now, as a crash or the end of the session would: its clients lose their connection.
    void stop();
    // Writes interleaved 16-bit frames into the microphone; returns once the pipe has taken them all.
    void speak(const QByteArray& frames) const;
    // Runs pactl against this server and gives its standard output; nothing when it fails.
    std::optional<QString> pactl(const QStringList& arguments) const;
    // The record streams and the playback streams open on the server.
    int recordStreams() const;
    int playStreams() const;
    // Records what the speakers play, from their monitor, into a 16 kHz mono WAV file at `file` while the
    // returned program runs; the file is complete once it has been destroyed.
    std::unique_ptr<BackgroundProgram> listen(const QString& file) const;
    // The default sink's volume in percent (its first channel's); -1 when pactl fails.
    int sinkVolume() const;

    // `text` spoken by espeak-ng as interleaved 16-bit frames at `rate` and `channels` (each channel the
    // same), through sox; empty when either tool fails.
    static QByteArray speech(const QString& text, int rate, int channels);

private:
    int streams(const QString& kind) const;

    QString socket_;
    QString microphone_;
    int rate_;
    int channels_;
    std::unique_ptr<BackgroundProgram> server_;
    bool running_ = false;
    std::unique_ptr<ScopedEnv> serverAddress_;
};

} // namespace velto::test
