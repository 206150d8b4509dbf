#pragma once

#include "platform/pasteboard.h"

#include <QSet>

namespace velto::test {

// An in-memory general pasteboard. The program's writes go through the interface; a test plays the other
// applications with copy() and paste().
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return changeCount_; }
    std::vector<PasteboardItem> items() const override;
    std::optional<QString> string() const override;
    void clear() override { write({}); }
    void write(const std::vector<PasteboardItem>& items) override;
    bool ownWriteTaken() const override { return ownWriteTaken_; }
    bool ownsContent() const override { return ownsContent_; }

    // Another application copies these items.
    void copy(std::vector<PasteboardItem> items);
    // Another application copies plain text.
    void copyText(const QString& text);
    // Another application pastes: takes the plain text, as far as there is one.
    std::optional<QString> paste();
    // The data of this type cannot be read any more (its owner vanished, say).
    void makeUnreadable(const QString& type) { unreadable_.insert(type); }
    // The items as they are, unreadable types included.
    const std::vector<PasteboardItem>& contents() const { return items_; }
    // How often the program wrote (cleared or replaced the content).
    int ownWrites() const { return ownWrites_; }

private:
    std::vector<PasteboardItem> items_;
    QSet<QString> unreadable_;
    qint64 changeCount_ = 0;
    int ownWrites_ = 0;
    bool ownWriteTaken_ = false;
    bool ownsContent_ = false;
};

} // namespace velto::test
