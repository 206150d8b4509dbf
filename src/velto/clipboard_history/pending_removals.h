#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// The entries whose files could not be removed yet when they left the history (deleted, cleared or trimmed
// while items/ was read-only, say): kept in a file beside the index, so that no start takes such a file for
// an entry the index lost, and emptied as the files go.
class PendingRemovals final {
public:
    // The list kept in the file at `path`; an empty one when there is no file.
    explicit PendingRemovals(QString path);

    // Why the file could not be read, when it could not: the list is then empty.
    const std::optional<QString>& readFailure() const { return readFailure_; }
    const QStringList& ids() const { return ids_; }
    bool contains(const QString& id) const { return ids_.contains(id); }
    bool isEmpty() const { return ids_.isEmpty(); }

    void add(const QString& id);
    void remove(const QString& id);
    // Writes the list, or removes the file when it is empty; nothing on success, else why not.
    std::optional<QString> save() const;

private:
    QString path_;
    QStringList ids_;
    std::optional<QString> readFailure_;
};

} // namespace velto
