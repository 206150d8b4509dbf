#pragma once

#include "platform/pasteboard.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace velto {

// The entry file of a text, files or dictation entry: a binary property list (version 1.0) whose root is an
// array with one dictionary a pasteboard item, from type identifier to the type's raw data.
// Nothing when the items cannot be serialised (more than a property list can hold).
std::optional<QByteArray> encodePropertyList(const std::vector<PasteboardItem>& items);
// Reads a property list of any format; nothing unless its root is an array of dictionaries from strings to
// data.
std::optional<std::vector<PasteboardItem>> decodePropertyList(const QByteArray& bytes);

} // namespace velto
