/*
 * Holds a list of ids in memory and mirrors it on disk as a JSON array of strings. The constructor
 * fills the list from the file; add and remove change memory alone, so a change reaches the disk
 * only with a later save.
 */
#include "velto/clipboard_history/pending_removals.h"

#include "base/bounded_file.h"
#include "base/json_fields.h"
#include "velto/clipboard_history/private_files.h"

namespace velto {
namespace {

// Ids of 36 characters with their quotes: room for every entry a history can hold, and more.
constexpr qint64 pendingRemovalsLimit = 4 * 1024 * 1024;

} // namespace

PendingRemovals::PendingRemovals(QString path)
    : path_(std::move(path)) {
    auto read = readSmallFile(path_, pendingRemovalsLimit, Links::refuse);
    if (const auto* error = std::get_if<FileReadError>(&read)) {
        // A missing file is the ordinary empty list, so it leaves no failure behind; other read
        // errors keep their reason.
        if (error->kind != FileReadError::Kind::missing)
            readFailure_ = error->reason;
        return;
    }
    // With exceptions turned off, broken JSON gives a discarded value. That is no array either, so
    // it ends in the branch below.
    const Json list = Json::parse(std::get<QByteArray>(read).toStdString(), nullptr, false);
    if (!list.is_array()) {
        readFailure_ = QStringLiteral("not a list of entries");
        return;
    }
    for (const Json& id : list) {
        // Elements that are not strings are skipped, and add drops repeated ids.
        if (id.is_string())
            add(QString::fromStdString(id.get<std::string>()));
    }
}

void PendingRemovals::add(const QString& id) {
    if (!ids_.contains(id))
        ids_.append(id);
}

void PendingRemovals::remove(const QString& id) {
    ids_.removeAll(id);
}

std::optional<QString> PendingRemovals::save() const {
    if (ids_.isEmpty())
        return removeFile(path_);
    Json list = Json::array();
    for (const QString& id : ids_)
        list.push_back(id.toStdString());
    return writePrivateFile(path_, QByteArray::fromStdString(list.dump()));
}

} // namespace velto
