#include "velto/clipboard_history/entry_metadata.h"

#include <QFile>

#include <array>
#include <sys/xattr.h>

namespace velto {
namespace {

// A user attribute, which ordinary file systems keep for the file's owner; the value is a small JSON object.
constexpr char attributeName[] = "user.com.korvane.velto.entry";
// More than any application identifier needs, and within what a file system keeps for one attribute.
constexpr std::size_t attributeLimit = 2048;

} // namespace

bool writeEntryMetadata(const QString& path, const ClipItem& item, qint64 revision) {
    const EntryMetadata metadata{.kind = item.kind,
                                 .app = item.app,
                                 .created = item.created,
                                 .used = item.used,
                                 .pinned = item.pinned,
                                 .revision = revision};
    const std::string value = encodeJson(metadata).dump(-1, ' ', false, Json::error_handler_t::replace);
    return value.size() <= attributeLimit && ::lsetxattr(QFile::encodeName(path).constData(), attributeName,
                                                         value.data(), value.size(), 0) == 0;
}

std::optional<EntryMetadata> readEntryMetadata(const QString& path) {
    std::array<char, attributeLimit> buffer{};
    const ssize_t size =
        ::lgetxattr(QFile::encodeName(path).constData(), attributeName, buffer.data(), buffer.size());
    if (size < 0)
        return std::nullopt;
    const Json value = Json::parse(buffer.data(), buffer.data() + size, nullptr, false);
    EntryMetadata metadata;
    if (!value.is_object() || decodeJson(value, metadata, QString()))
        return std::nullopt;
    return metadata;
}

} // namespace velto
