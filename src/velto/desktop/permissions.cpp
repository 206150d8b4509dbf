/*
 * Passes permission requests on to a microphone and a settings object that it does not own, so
 * both must outlive it.
 */
#include "velto/desktop/permissions.h"

#include "platform/microphone.h"
#include "platform/system_settings.h"

#include <QCoreApplication>
#include <QUrl>

namespace velto {

Permissions::Permissions(Microphone& microphone, SystemSettings& settings)
    : microphone_(&microphone)
    , settings_(&settings) {
}

void Permissions::requestMicrophone(std::function<void(bool granted)> completion) {
    microphone_->requestAccess([completion = std::move(completion)](bool granted) {
        // The application object's thread runs the queued call from its event loop; the captured
        // copy keeps `completion` alive until then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, granted] { completion(granted); },
            Qt::QueuedConnection);
    });
}

void Permissions::openSettings(const QString& anchor) {
    const QUrl page(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + anchor,
                    QUrl::StrictMode);
    // Strict parsing makes the URL invalid if `anchor` holds, say, a space; then no page opens.
    if (page.isValid())
        settings_->open(page);
}

} // namespace velto
