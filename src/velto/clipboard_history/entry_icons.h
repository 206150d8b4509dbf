#pragma once

#include "platform/desktop_entries.h"
#include "velto/clipboard_history/clip_item.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velto {

// The icons and application names of the history panel's rows, each computed once per opening: the
// source application's icon for text, the file's type icon for files, a thumbnail for pictures, a
// microphone for dictations. Main thread only.
class EntryIcons final {
public:
    using ImageURL = std::function<std::optional<QUrl>(const ClipItem&)>;
    // The desktop entry of an application by its identifier; nothing while it is not known.
    using ApplicationEntry = std::function<std::optional<DesktopEntry>(const QString& applicationId)>;

    // The box every icon fits, which the panel's rows leave room for.
    static constexpr int iconBoxWidth = 28;
    static constexpr int iconBoxHeight = 22;

    // `accent` tints the dictation icon.
    EntryIcons(ImageURL imageURL, ApplicationEntry applicationEntry, QColor accent, double devicePixelRatio);

    // Fits the icon box; a null pixmap when the entry has none (a picture that cannot be read). On a row drawn
    // in the selection's colour, `selectionText` is its text colour, which the dictation's symbol takes in
    // place of the accent it would vanish into.
    QPixmap icon(const ClipItem& item, const std::optional<QColor>& selectionText = std::nullopt);
    // The source application's name: its desktop entry's, else its identifier.
    QString applicationName(const QString& applicationId);
    // The applications' entries are others now (read since): their icons and names are looked up again.
    void forgetApplications();

    // A picture's thumbnail: oriented, at most 96 pixels on its longer side, scaled to fit the icon box. Null
    // when the file cannot be read.
    static QImage thumbnail(const QString& path);

private:
    std::optional<QPixmap> compute(const ClipItem& item);
    QPixmap symbol(const QString& name, const QColor& color) const;

    ImageURL imageURL_;
    ApplicationEntry applicationEntry_;
    QColor accent_;
    double devicePixelRatio_;
    QHash<QString, QPixmap> icons_;
    QHash<QString, QString> names_;
};

} // namespace velto
