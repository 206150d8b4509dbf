#pragma once

#include "base/bounded_read.h"
#include "velto/clipboard_history/history_index.h"
#include "velto/clipboard_history/pasteboard_content.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

class Clock;
class PendingRemovals;

// Keeps the clipboard history on disk, in a private folder: index.json with every entry's metadata (compact
// JSON), and items/<id>.plist (the pasteboard items as a binary property list) or items/<id>.png (the
// picture) per entry. Loads once when created, repairs the difference between the index and the entry files,
// and writes after every change before returning. Files are readable by their owner only. Also owns the
// monthly archive of dictations. Main thread only.
class HistoryStore final {
public:
    using Print = std::function<void(const QString& line)>;

    // Dictations kept beside the configured limit for everything else.
    static constexpr qint64 voiceLimit = 1000;

    // "$XDG_DATA_HOME/com.korvane.velto/Clipboard", with ~/.local/share when XDG_DATA_HOME is unset, empty or
    // not absolute.
    static QString defaultDirectory();

    // Loads the history folder. Its problems are printed as lines under the clipboard history's label.
    HistoryStore(QString directory, const Clock& clock, Print print);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& directory() const { return directory_; }
    const HistoryIndex& index() const { return index_; }

    // Records the capture, dated now, and writes its entry file; nothing, with the index as it was, when the
    // file cannot be written.
    std::optional<ClipItem> record(const PasteboardContent::Captured& captured,
                                   const std::optional<QString>& app, qint64 limit);
    // Marks the entry used now and moves it to the front.
    void touch(const ClipItem& item);
    // Removes the entry and its file.
    void remove(const ClipItem& item);
    // Where an image entry's picture is stored, whether the file exists or not; nothing for other kinds and
    // for entries the history does not hold.
    std::optional<QUrl> imageURL(const ClipItem& item) const;
    // The entry's payload from its file; nothing when the history does not hold the entry or the file is
    // missing or unreadable.
    std::optional<PasteboardContent::Payload> payload(const ClipItem& item) const;
    // Trims to the limits and deletes the files of the removed entries.
    void trim(qint64 limit);
    // Pins or unpins the entry, then trims.
    void setPinned(const ClipItem& item, bool pinned, qint64 limit);
    // Removes every entry, or every unpinned one, with their files.
    void clear(bool keepPinned);

    // Appends "### <local date and time>", the transcript as delivered and an empty line to the month's file
    // VoiceArchive/<yyyy-MM>.md in `directory`. Failures are silent.
    static void appendVoiceArchive(const QString& transcript, const QDateTime& date,
                                   const QString& directory);

private:
    void load();
    // Makes every entry file that no entry names an entry again, in its place by the date it was last used;
    // removes what no entry file is. A file that gives no entry is left where it is. Returns how many entries
    // came back.
    std::size_t recoverUnlisted(const QStringList& files);
    // Takes the pin, dates and application of each entry whose file keeps a change of a later revision than
    // the index's, which the index's save then missed, and puts it in its place by its last use. Whether
    // there was one.
    bool takeLaterChanges(qint64 indexRevision);
    // What the message of recovered entries adds about those whose files kept nothing but their content.
    QString withoutMetadata() const;
    // The entry the file holds, under its name's id; nothing, said once, when it holds none.
    std::optional<ClipItem> entryOfFile(const QString& id, const QString& name);
    // The whole file at `path` when it is a regular file within the store's limit; otherwise nothing, and a
    // file that is there but refused is reported, once for each path.
    std::optional<QByteArray> readStoreFile(const QString& path, Links links) const;
    // Says once for each path that the file was skipped, and why.
    void reportSkipped(const QString& path, const QString& reason) const;
    bool write(const PasteboardContent::Payload& payload, const ClipItem& item);
    // Keeps a change of the held entry: with its file, then in the index; says that `change` ("the pin of an
    // entry") is lost when neither could keep it.
    void keepChange(const QString& id, const QString& change);
    // Removes both possible entry files of the id; nothing when neither is left, else why not.
    std::optional<QString> removeEntryFiles(const QString& id) const;
    // Removes the entries' files; those that cannot go yet are noted as pending, and that is said.
    void removeFiles(const std::vector<ClipItem>& items);
    // Removes the files still pending that the folder lets go of now; returns the names of those gone.
    QSet<QString> retryPendingRemovals();
    // False, said, when the index could not be saved.
    bool saveIndex();
    bool holds(const ClipItem& item) const;
    QString itemsFolder() const;
    QString entryPath(const ClipItem& item) const;

    const QString directory_;
    const Clock& clock_;
    Print print_;
    HistoryIndex index_;
    std::unique_ptr<PendingRemovals> pending_;
    mutable QSet<QString> reported_;
    // The history's revision: one more at each change, saved with the index and with the entry a change
    // touched (EntryMetadata::revision).
    qint64 revision_ = 0;
    // Entries recovered from files that kept no pin or dates.
    qsizetype recoveredBare_ = 0;
};

} // namespace velto
