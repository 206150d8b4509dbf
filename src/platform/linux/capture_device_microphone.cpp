/*
 * Tells whether the machine can record by looking for a capture device afresh at each question, so
 * a microphone plugged in later changes the next answer.
 */
#include "platform/linux/capture_device_microphone.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace velto {

bool hasCaptureDevice(const QString& deviceFolder, const QString& pcmList) {
    static const QRegularExpression captureNode(QStringLiteral("^pcmC\\d+D\\d+c$"));
    // Device nodes are not regular files, so QDir::Files alone would leave them out; QDir::System
    // lists them. Of pcmC0D0c and pcmC0D0p only the first, a capture node, matches.
    const QStringList nodes = QDir(deviceFolder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    if (std::any_of(nodes.begin(), nodes.end(),
                    [](const QString& node) { return captureNode.match(node).hasMatch(); }))
        return true;
    // Lines read "00-00: ID : name : playback 1 : capture 1".
    QFile list(pcmList);
    if (!list.open(QIODevice::ReadOnly))
        return false;
    return list.readAll().contains(": capture ");
}

Microphone::Access CaptureDeviceMicrophone::access() const {
    return hasCaptureDevice() ? Access::Granted : Access::Denied;
}

void CaptureDeviceMicrophone::requestAccess(std::function<void(bool granted)> answer) {
    answer(hasCaptureDevice());
}

} // namespace velto
