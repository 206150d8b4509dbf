#pragma once

#include "velto/voice/audio_error.h"

#include <QString>

namespace velto {

// Decodes the audio file at `path` into 16 kHz PCM, as PCMConverter::convertFile does, in the audio library
// (audioLibraryFileName), loaded now: the file formats' libraries are mapped only by a program that reads a file.
AudioResult convertAudioFile(const QString& path);

} // namespace velto

// The audio library's entry for audio files: PCMConverter::convertFile of `path`, into `result`.
extern "C" void veltoConvertAudioFile(const QString* path, velto::AudioResult* result);
