/*
 * Joins a capture of the default input to a PCMConverter, so that device audio becomes PCM while
 * it is still arriving. start() builds the pair and keeps it only once the capture runs; stop()
 * takes it away and finishes the conversion, while cancel() just drops it.
 */
#include "velto/voice/audio_recorder.h"

#include "platform/audio_devices.h"
#include "velto/voice/pcm_converter.h"

namespace velto {

AudioRecorder::AudioRecorder(AudioDevices& devices)
    : devices_(&devices) {
}

AudioRecorder::~AudioRecorder() {
    cancel();
}

std::optional<Failure<AudioFailure>> AudioRecorder::start(ChunkHandler onChunk,
                                                          std::chrono::seconds longest) {
    cancel();
    std::unique_ptr<AudioCapture> capture = devices_->openDefaultInput();
    if (!capture)
        return noMicrophoneInput();
    std::shared_ptr<PCMConverter> converter = PCMConverter::create(capture->format());
    if (!converter)
        return noMicrophoneInput();
    converter->setOnChunk(std::move(onChunk));
    // Two bytes a sample: 60 seconds at 16 kHz ask for 60 * 16000 * 2 = 1,920,000 bytes.
    converter->reserve(qsizetype(longest.count()) * qsizetype(PCMConverter::outputFormat.sampleRate) * 2);
    // The handler holds its own reference, so the converter lives as long as the handler does,
    // even after converter_ is reset.
    const auto feed = [converter](const AudioBuffer& buffer) { converter->convert(buffer.bytes); };
    if (std::optional<QString> error = capture->start(feed))
        return Failure<AudioFailure>{AudioFailure::start, *error};
    capture_ = std::move(capture);
    converter_ = std::move(converter);
    return std::nullopt;
}

QByteArray AudioRecorder::stop() {
    const std::unique_ptr<AudioCapture> capture = std::move(capture_);
    const std::shared_ptr<PCMConverter> converter = std::move(converter_);
    if (!capture || !converter)
        return {};
    const QByteArray rest = capture->stop();
    // The bytes that stop() hands back must be converted before finish(), or the recording would
    // lose its end.
    converter->convert(std::as_bytes(std::span(rest.constData(), static_cast<std::size_t>(rest.size()))));
    return converter->finish();
}

std::optional<QString> AudioRecorder::interruption() const {
    return capture_ ? capture_->interruption() : std::nullopt;
}

void AudioRecorder::cancel() {
    capture_.reset();
    converter_.reset();
}

} // namespace velto
