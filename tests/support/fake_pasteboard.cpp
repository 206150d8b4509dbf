/*
 * Keeps the content as a list of items, each a list of typed data, and tracks who wrote last and
 * whether a paste took it. Program writes and test copies both replace the whole list and raise
 * the change count, which lets a reader notice that the content moved under it. Transfers go
 * through data(), which counts them per type and gives the test one chance to interfere midway.
 * Types marked unreadable stay listed by itemTypes() but yield no data.
 */
#include "support/fake_pasteboard.h"

namespace velto::test {
namespace {

// Reads through the fake itself, at once: the tests' executors run the reading job on the main thread.
class FakePasteboardReader final : public PasteboardReader {
public:
    // Holds a reference, so the pasteboard must outlive its readers.
    explicit FakePasteboardReader(const FakePasteboard& pasteboard)
        : pasteboard_(pasteboard) {}

    std::vector<QStringList> itemTypes() override { return pasteboard_.itemTypes(); }
    std::optional<QByteArray> data(std::size_t item, const QString& type, qsizetype limit) override {
        std::optional<QByteArray> bytes = pasteboard_.data(item, type);
        // Data of exactly `limit` bytes passes. Larger data is dropped after data() has already
        // counted the transfer.
        if (bytes && bytes->size() > limit)
            return std::nullopt;
        return bytes;
    }
    PasteboardContentRead wholeContent(qsizetype limit, std::chrono::milliseconds) override {
        // Taken before the first transfer, so that a copy or write made by `duringTransfer` shows
        // up as a different count at the end.
        const qint64 changeCount = pasteboard_.changeCount();
        PasteboardContentRead read;
        const std::vector<QStringList> types = itemTypes();
        for (std::size_t index = 0; index < types.size(); ++index) {
            PasteboardItem& item = read.items.emplace_back();
            for (const QString& type : types[index]) {
                std::optional<QByteArray> bytes = pasteboard_.data(index, type);
                if (!bytes)
                    return {{}, PasteboardContentRead::Failure::refused};
                // The limit is one budget for all items together: with 10, entries of 6 and 4
                // bytes fit, and one more byte leaves -1 and fails the whole read.
                limit -= bytes->size();
                if (limit < 0)
                    return {{}, PasteboardContentRead::Failure::tooLarge};
                item.push_back({type, std::move(*bytes)});
            }
        }
        if (pasteboard_.changeCount() != changeCount)
            return {{}, PasteboardContentRead::Failure::changed};
        return read;
    }

private:
    const FakePasteboard& pasteboard_;
};

} // namespace

std::vector<PasteboardItem> FakePasteboard::items() const {
    std::vector<PasteboardItem> readable;
    for (const PasteboardItem& item : items_) {
        // An item whose types are all unreadable still gets an empty entry, which keeps the
        // indices in step with contents().
        PasteboardItem& entry = readable.emplace_back();
        for (const PasteboardData& data : item) {
            if (!unreadable_.contains(data.type))
                entry.push_back(data);
        }
    }
    return readable;
}

std::unique_ptr<PasteboardReader> FakePasteboard::reader() const {
    return std::make_unique<FakePasteboardReader>(*this);
}

std::optional<QString> FakePasteboard::string() const {
    for (const PasteboardItem& item : items_) {
        for (const PasteboardData& data : item) {
            if (data.type == PasteboardType::plainText && !unreadable_.contains(data.type))
                return QString::fromUtf8(data.data);
        }
    }
    return std::nullopt;
}

std::vector<QStringList> FakePasteboard::itemTypes() const {
    std::vector<QStringList> types;
    for (const PasteboardItem& item : items_) {
        QStringList& names = types.emplace_back();
        for (const PasteboardData& entry : item)
            names.append(entry.type);
    }
    return types;
}

std::optional<QByteArray> FakePasteboard::data(std::size_t item, const QString& type) const {
    // The handler is cleared before it runs, so it may read data itself without running again. It
    // runs ahead of the lookup, so the result reflects whatever it changed.
    if (const std::function<void()> interruption = std::exchange(duringTransfer, nullptr))
        interruption();
    if (item >= items_.size() || unreadable_.contains(type))
        return std::nullopt;
    for (const PasteboardData& entry : items_[item]) {
        if (entry.type == type) {
            ++transfers_[type];
            return entry.data;
        }
    }
    return std::nullopt;
}

void FakePasteboard::write(const std::vector<PasteboardItem>& items) {
    items_ = items;
    ++changeCount_;
    ++ownWrites_;
    ownWriteTaken_ = false;
    primaryHoldsLatest_ = false;
    // An empty write, as clear() makes, counts as a write of the program but leaves it owning
    // nothing.
    ownsContent_ = !items.empty();
}

void FakePasteboard::copy(std::vector<PasteboardItem> items) {
    items_ = std::move(items);
    ++changeCount_;
    ownWriteTaken_ = false;
    primaryHoldsLatest_ = false;
    transfers_.clear();
    changed_.notify();
    ownsContent_ = false;
}

void FakePasteboard::copyText(const QString& text) {
    copy({{{PasteboardType::plainText, text.toUtf8()}}});
}

std::optional<QString> FakePasteboard::paste() {
    std::optional<QString> text = string();
    // Once set, the flag holds until the next write or copy; a paste that finds no text does not
    // reset it.
    ownWriteTaken_ = ownWriteTaken_ || text.has_value();
    return text;
}

std::optional<QString> FakePasteboard::pastePrimarySelection() {
    ownWriteTaken_ = ownWriteTaken_ || (primaryHoldsLatest_ && primarySelection.has_value());
    return primarySelection;
}

} // namespace velto::test
