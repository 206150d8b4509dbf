#pragma once

#include <QString>

#include <map>
#include <vector>

namespace velto {

// Text equality as the configuration defines it: canonically equivalent Unicode text is equal, so a name
// typed precomposed ("é") equals the same name stored decomposed ("e" and a combining accent).
bool sameText(const QString& a, const QString& b);

// Ascending order of text by Unicode code point after canonical normalisation ("B" before "a"; a character
// outside the basic plane after every character inside it).
bool textLess(const QString& a, const QString& b);

// Whether `list` holds an entry that is the same text as `text`.
bool containsText(const std::vector<QString>& list, const QString& text);

// Strict weak ordering for sorted listings and maps ordered like textLess.
struct TextLess {
    bool operator()(const QString& a, const QString& b) const { return textLess(a, b); }
};

// The entry of `map` whose key is the same text as `key` (exact match first, then canonical equivalence);
// nothing when there is none.
template <typename V> const V* findText(const std::map<QString, V>& map, const QString& key) {
    if (const auto exact = map.find(key); exact != map.end())
        return &exact->second;
    for (const auto& [candidate, value] : map)
        if (sameText(candidate, key))
            return &value;
    return nullptr;
}

// Map equality as a set of key-value pairs, keys compared with sameText and values with `sameValue`.
template <typename V, typename Equal>
bool sameTextMap(const std::map<QString, V>& a, const std::map<QString, V>& b, Equal sameValue) {
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a) {
        const V* other = findText(b, key);
        if (other == nullptr || !sameValue(value, *other))
            return false;
    }
    return true;
}

} // namespace velto
