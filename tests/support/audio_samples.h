#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto::test {

// A sine tone as 16-bit mono samples.
QByteArray tone(double hertz, double seconds, int rate = 16000, double amplitude = 0.5);
// The frequency of a tone in 16-bit mono samples, from the time between its first and last rising zero
// crossing (each placed between its two samples); 0 without two crossings.
double frequencyOf(const QByteArray& pcm, int rate = 16000);
// `frames` of 16-bit samples padded with silence to a whole number of `framesPerBlock` frames.
QByteArray paddedToWholeBlocks(QByteArray frames, int channels, int framesPerBlock);

// Runs a tool found on PATH with `arguments` and gives its standard output; nothing, and a test failure that
// says why, when it fails.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments);

} // namespace velto::test
