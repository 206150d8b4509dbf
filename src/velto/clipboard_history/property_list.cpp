/*
 * Turns pasteboard items into a binary property list and back through libplist. Encoding builds a
 * tree under one root node and serialises it; decoding parses the bytes and copies each dictionary
 * out with decodeItem. The root owns the whole tree, so only the root is freed as a node, while
 * keys, data, iterators and the serialised bytes each need their own release.
 */
#include "velto/clipboard_history/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace velto {
namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

struct BinaryFree {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

// What libplist hands out with malloc: keys, data and iterators.
struct MallocFree {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using MallocPointer = std::unique_ptr<T, MallocFree>;

// libplist takes and gives sizes as 32-bit numbers.
constexpr qsizetype largestPlist = std::numeric_limits<uint32_t>::max();

// Copies one dictionary into an item, an entry for each key. A node of another type, or a value
// that is not data, fails the whole item rather than giving a partial one.
std::optional<PasteboardItem> decodeItem(plist_t dictionary) {
    if (plist_get_node_type(dictionary) != PLIST_DICT)
        return std::nullopt;
    PasteboardItem item;
    plist_dict_iter rawIterator = nullptr;
    plist_dict_new_iter(dictionary, &rawIterator);
    const MallocPointer<void> iterator(rawIterator);
    while (true) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        // The key is a fresh allocation for us to free, but the value still belongs to the
        // dictionary and must not be freed.
        plist_dict_next_item(dictionary, rawIterator, &rawKey, &value);
        const MallocPointer<char> key(rawKey);
        // A null value marks the end of the dictionary, so an empty dictionary gives an empty
        // item.
        if (value == nullptr)
            return item;
        if (!key || plist_get_node_type(value) != PLIST_DATA)
            return std::nullopt;
        char* rawData = nullptr;
        uint64_t length = 0;
        plist_get_data_val(value, &rawData, &length);
        const MallocPointer<char> data(rawData);
        // Both the key and the data are copied here, before their buffers are freed at the end of
        // the round.
        item.push_back(
            {QString::fromUtf8(key.get()), QByteArray(data.get(), static_cast<qsizetype>(length))});
    }
}

} // namespace

std::optional<QByteArray> encodePropertyList(const std::vector<PasteboardItem>& items) {
    const PlistNode root(plist_new_array());
    qsizetype total = 0;
    for (const PasteboardItem& item : items) {
        plist_t dictionary = plist_new_dict();
        // The array takes ownership at once, so the dictionary is filled through a borrowed
        // pointer and goes with the root.
        plist_array_append_item(root.get(), dictionary);
        for (const PasteboardData& entry : item) {
            total += entry.data.size();
            // A type that occurs twice in an item keeps its later data, as setting a key replaces
            // its value.
            plist_dict_set_item(
                dictionary, entry.type.toUtf8().constData(),
                plist_new_data(entry.data.constData(), static_cast<uint64_t>(entry.data.size())));
        }
    }
    // Checked before serialising, because plist_to_bin reports its length in 32 bits. Data of
    // exactly 4294967295 bytes is refused too, as the list needs room for more than the data.
    if (total >= largestPlist)
        return std::nullopt;
    char* rawBytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &rawBytes, &length);
    const std::unique_ptr<char, BinaryFree> bytes(rawBytes);
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes.get(), static_cast<qsizetype>(length));
}

std::optional<std::vector<PasteboardItem>> decodePropertyList(const QByteArray& bytes) {
    // The size is cast to 32 bits below, so a larger input would be cut short without this check.
    // Here 4294967295 bytes still pass, as the number fits.
    if (bytes.isEmpty() || bytes.size() > largestPlist)
        return std::nullopt;
    plist_t rawRoot = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &rawRoot);
    const PlistNode root(rawRoot);
    if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY)
        return std::nullopt;
    std::vector<PasteboardItem> items;
    const uint32_t count = plist_array_get_size(root.get());
    for (uint32_t index = 0; index < count; ++index) {
        // The array lends its element, which stays alive as long as root. One bad element rejects
        // the whole list, while an empty array gives an empty vector, not nothing.
        std::optional<PasteboardItem> item = decodeItem(plist_array_get_item(root.get(), index));
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

} // namespace velto
