#pragma once

#include "platform/pasteboard.h"

#include <QHash>
#include <QSet>

namespace velto::test {

// An in-memory general pasteboard. The program's writes go through the interface; a test plays the other
// applications with copy() and paste().
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return changeCount_; }
    std::vector<PasteboardItem> items() const override;
    std::optional<QString> string() const override;
    std::vector<QStringList> itemTypes() const override;
    std::optional<QByteArray> data(std::size_t item, const QString& type) const override;
    std::unique_ptr<PasteboardReader> reader() const override;
    Subscription onChanged(std::function<void()> handler) override {
        return changed_.add(std::move(handler));
    }
    void clear() override { write({}); }
    void write(const std::vector<PasteboardItem>& items) override;
    bool ownWriteTaken() const override { return ownWriteTaken_; }
    bool ownsContent() const override { return ownsContent_; }
    std::optional<QString> primarySelectionText() const override { return primarySelection; }
    bool writePrimarySelection(const QString& text) override {
        if (primarySelectionTaken)
            return false;
        primarySelection = text;
        primaryHoldsLatest_ = true;
        return true;
    }

    // Another application copies these items; the change notice follows at once.
    void copy(std::vector<PasteboardItem> items);
    // Another application copies plain text.
    void copyText(const QString& text);
    // Another application pastes: takes the plain text, as far as there is one.
    std::optional<QString> paste();
    // A terminal pastes the primary selection: takes it, and with it the program's latest write when that
    // went there.
    std::optional<QString> pastePrimarySelection();
    // The data of this type cannot be read any more (its owner vanished, say).
    void makeUnreadable(const QString& type) { unreadable_.insert(type); }
    // The items as they are, unreadable types included.
    const std::vector<PasteboardItem>& contents() const { return items_; }
    // How often the program wrote (cleared or replaced the content).
    int ownWrites() const { return ownWrites_; }
    // How often the data of this type was transferred through data(), over all items, since the last copy.
    int transfers(const QString& type) const { return transfers_.value(type); }

    // The desktop's selection of the moment, apart from the pasteboard.
    std::optional<QString> primarySelection;
    // Another program takes the selection as the program writes it, and keeps it.
    bool primarySelectionTaken = false;

    // Runs once, in the middle of the next transfer: what happens while a reader waits for the owner.
    mutable std::function<void()> duringTransfer;

private:
    std::vector<PasteboardItem> items_;
    QSet<QString> unreadable_;
    qint64 changeCount_ = 0;
    int ownWrites_ = 0;
    bool ownWriteTaken_ = false;
    // Whether the program's latest write was to the primary selection.
    bool primaryHoldsLatest_ = false;
    mutable QHash<QString, int> transfers_;
    HandlerList<> changed_;
    bool ownsContent_ = false;
};

} // namespace velto::test
