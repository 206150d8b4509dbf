/*
 * Simulates recording and playback in memory, driven by the test. Captures and playbacks enter
 * themselves in the devices' lists when constructed and leave when destroyed, so the devices
 * object must outlive them. speak() and interrupt() reach the captures through their list under
 * lock_, which also guards the captures' changing state; the playback list is used without that
 * lock.
 */
#include "support/fake_audio_devices.h"

#include <algorithm>
#include <utility>

namespace velto::test {

class FakeAudioDevices::Capture final : public AudioCapture {
public:
    Capture(FakeAudioDevices& devices, const AudioFormat& format)
        : devices_(devices)
        , format_(format) {
        const std::lock_guard guard(devices_.lock_);
        devices_.captures_.push_back(this);
    }
    ~Capture() override {
        const std::lock_guard guard(devices_.lock_);
        std::erase(devices_.captures_, this);
    }

    AudioFormat format() const override { return format_; }

    std::optional<QString> start(BufferHandler onBuffer) override {
        if (devices_.startError)
            return devices_.startError;
        const std::lock_guard guard(devices_.lock_);
        onBuffer_ = std::move(onBuffer);
        running_ = true;
        return std::nullopt;
    }

    QByteArray stop() override {
        const std::lock_guard guard(devices_.lock_);
        running_ = false;
        // Hands back the frames too few to fill a buffer and leaves pending_ empty, so a later
        // start doesn't begin with them.
        return std::exchange(pending_, {});
    }

    std::optional<QString> interruption() const override {
        const std::lock_guard guard(devices_.lock_);
        return interruption_;
    }

    // With the devices' lock held.
    void take(const QByteArray& frames) {
        if (!running_ || interruption_)
            return;
        pending_ += frames;
        // Only whole buffers go on: if a buffer were 400 bytes and 1000 were pending, two would be
        // delivered and 200 would wait for the next frames or stop().
        const auto bufferBytes = static_cast<qsizetype>(framesPerBuffer) * format_.bytesPerFrame();
        while (pending_.size() >= bufferBytes) {
            const auto* bytes = reinterpret_cast<const std::byte*>(pending_.constData());
            // The buffer points into pending_, so its bytes are valid only during this call. The
            // call runs with lock_ held, and the mutex isn't recursive: a handler must not call
            // stop(), speak() or anything else that takes it.
            onBuffer_(AudioBuffer{format_, {bytes, static_cast<std::size_t>(bufferBytes)}});
            pending_.remove(0, bufferBytes);
        }
    }

    bool isRunning() const { return running_; }
    // With the devices' lock held.
    void interrupt(const QString& reason) {
        // A capture that isn't running keeps no reason. running_ stays true here, so
        // runningCaptures() still counts an interrupted capture until stop().
        if (running_)
            interruption_ = reason;
    }

private:
    FakeAudioDevices& devices_;
    const AudioFormat format_;
    BufferHandler onBuffer_;
    bool running_ = false;
    std::optional<QString> interruption_;
    QByteArray pending_;
};

std::unique_ptr<AudioCapture> FakeAudioDevices::openDefaultInput() {
    if (!input)
        return nullptr;
    // The capture copies the format, so changing input later affects only captures opened
    // afterwards.
    return std::make_unique<Capture>(*this, *input);
}

class FakeAudioDevices::Playback final : public AudioPlayback {
public:
    Playback(FakeAudioDevices& devices, PlaybackEnd onEnd)
        : devices_(devices)
        , onEnd_(std::move(onEnd)) {
        devices_.playbacks_.push_back(this);
    }
    // Destroying a playback early drops it from the list without calling onEnd_; after finish()
    // there is nothing left to erase.
    ~Playback() override { std::erase(devices_.playbacks_, this); }

    void finish() {
        std::erase(devices_.playbacks_, this);
        // Moved to a local first, so the handler runs at most once and isn't destroyed in mid-call
        // if it releases this playback.
        if (PlaybackEnd onEnd = std::exchange(onEnd_, nullptr))
            onEnd(std::nullopt);
    }

private:
    FakeAudioDevices& devices_;
    PlaybackEnd onEnd_;
};

std::optional<QString> FakeAudioDevices::play(const QByteArray& samples, const AudioFormat& format) {
    if (playError)
        return playError;
    played.push_back(samples);
    playedFormats.push_back(format);
    return std::nullopt;
}

std::unique_ptr<AudioPlayback> FakeAudioDevices::startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                              PlaybackEnd onEnd, QString* error) {
    if (playError) {
        if (error)
            *error = *playError;
        return nullptr;
    }
    played.push_back(samples);
    playedFormats.push_back(format);
    return std::make_unique<Playback>(*this, std::move(onEnd));
}

void FakeAudioDevices::finishPlaying() {
    // Loops over a copy because finish() erases each playback from playbacks_, which would
    // invalidate the iteration.
    for (Playback* playback : std::vector<Playback*>(playbacks_))
        playback->finish();
}

void FakeAudioDevices::speak(const QByteArray& frames) {
    const std::lock_guard guard(lock_);
    for (Capture* capture : captures_)
        capture->take(frames);
}

void FakeAudioDevices::interrupt(const QString& reason) {
    const std::lock_guard guard(lock_);
    for (Capture* capture : captures_)
        capture->interrupt(reason);
}

int FakeAudioDevices::openCaptures() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(captures_.size());
}

int FakeAudioDevices::runningCaptures() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(std::count_if(captures_.begin(), captures_.end(),
                                          [](const Capture* capture) { return capture->isRunning(); }));
}

} // namespace velto::test
