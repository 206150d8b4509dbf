#pragma once

#include "velto/previews/preview_reply.h"

#include <QUrl>

#include <memory>

class QWebEngineProfile;

namespace velto {

class PreviewSchemeHandler;

// A private profile for a preview's pages: it keeps nothing on disk, serves the reply's page at `pageUrl`
// and its attachments under the preview schemes, and lets nothing load from the network or from other files.
struct PreviewProfile {
    std::unique_ptr<QWebEngineProfile> profile;
    // Owned by the profile.
    PreviewSchemeHandler* handler = nullptr;

    static PreviewProfile make(std::shared_ptr<const PreviewReply> reply, const QUrl& pageUrl);
};

} // namespace velto
