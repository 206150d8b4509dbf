/*
 * Wraps another set of audio devices and forwards each call to it, putting a counting layer around
 * captures only. A capture opened here reports its buffers through a wrapped handler that adds
 * their size to one counter in the devices object, which received() reads. That counter is shared
 * by the captures opened here, so this object must outlive them.
 */
#pragma once

#include "platform/audio_devices.h"

#include <atomic>

namespace velto::test {

// The audio server's devices, counting the bytes that recordings have handed on: a recording has all that
// was spoken into it once its count reaches the spoken length.
class CountingAudioDevices final : public AudioDevices {
public:
    explicit CountingAudioDevices(AudioDevices& devices)
        : devices_(devices) {}

    std::unique_ptr<AudioCapture> openDefaultInput() override {
        auto capture = devices_.openDefaultInput();
        if (!capture)
            return nullptr;
        return std::make_unique<Counted>(std::move(capture), received_);
    }
    std::optional<QString> play(const QByteArray& samples, const AudioFormat& format) override {
        return devices_.play(samples, format);
    }
    std::unique_ptr<AudioPlayback> startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                PlaybackEnd onEnd, QString* error) override {
        return devices_.startPlaying(samples, format, std::move(onEnd), error);
    }
    qsizetype received() const { return received_; }

private:
    class Counted final : public AudioCapture {
    public:
        Counted(std::unique_ptr<AudioCapture> capture, std::atomic<qsizetype>& received)
            : capture_(std::move(capture))
            , received_(received) {}
        AudioFormat format() const override { return capture_->format(); }
        std::optional<QString> start(BufferHandler onBuffer) override {
            // Reset before the inner capture can deliver anything, so the count covers the latest
            // start: after two buffers of 400 bytes it is 800, and the next start returns it to 0.
            received_ = 0;
            return capture_->start([this, onBuffer = std::move(onBuffer)](const AudioBuffer& buffer) {
                onBuffer(buffer);
                // Added after the handler returns, so a count that includes a buffer means its
                // handler has finished with it.
                received_ += qsizetype(buffer.bytes.size());
            });
        }
        QByteArray stop() override { return capture_->stop(); }
        std::optional<QString> interruption() const override { return capture_->interruption(); }

    private:
        std::unique_ptr<AudioCapture> capture_;
        std::atomic<qsizetype>& received_;
    };

    AudioDevices& devices_;
    std::atomic<qsizetype> received_ = 0;
};

} // namespace velto::test
