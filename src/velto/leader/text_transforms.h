#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace velto {

// The text transforms of the leader menu, pure.

// Words (runs of letters, marks and digits) joined as camelCase: the first lower case, every further one
// capitalised. A text without words comes back unchanged.
QString toCamelCase(const QString& text);
// Words joined as snake_case, lower case, with a word break also between an ASCII lower-case letter or digit
// and a following ASCII capital. A text without words gives the empty text.
QString toSnakeCase(const QString& text);

// The order of object keys in formatted JSON: runs of digits by their value, the rest without regard to
// case, and keys equal by those rules by their code units, so the order is total ("a2", "a10", "B").
bool formattedKeyLess(QStringView a, QStringView b);

// A JSON object or array written again with two spaces per level, " : " between key and value, keys in
// formattedKeyLess order and "/" escaped; numbers keep their text. Nothing when the text is not JSON or
// holds a bare value at its top.
std::optional<QString> formatJSON(const QString& text);

} // namespace velto
