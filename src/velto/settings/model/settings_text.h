#pragma once

#include <QString>

#include <vector>

namespace velto {

// `text` without spaces and tabs at either end; line breaks stay.
QString trimmedHorizontally(const QString& text);

// The key terms of a draft: one per line, trimmed of spaces and tabs, empty lines dropped.
std::vector<QString> parseKeyterms(const QString& draft);

} // namespace velto
