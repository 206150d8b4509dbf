#pragma once

#include "platform/pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QMimeData>
#include <QObject>
#include <QPointer>

namespace velto {

// The data of the program's own writes; notes when the program that has the keys takes it.
class OwnMimeData final : public QMimeData {
public:
    bool taken() const { return taken_; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    mutable bool taken_ = false;
};

// Notes the window that asks for a selection's data, for OwnMimeData to tell who takes it.
class SelectionRequestFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

// The general pasteboard as the desktop's CLIPBOARD selection, through the application's QClipboard. Types
// travel as MIME types on the desktop and are translated at this edge; file URLs travel as one
// text/uri-list, and also in the form GNOME's file managers use. The desktop clipboard holds one item: a
// write keeps the types of the first, with the file URLs of all. Needs a QGuiApplication.
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard();
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    qint64 changeCount() const override { return changeCount_; }
    std::vector<PasteboardItem> items() const override;
    std::optional<QString> string() const override;
    std::vector<QStringList> itemTypes() const override;
    std::optional<QByteArray> data(std::size_t item, const QString& type) const override;
    // Reads the CLIPBOARD selection over a connection of its own (X11SelectionReader).
    std::unique_ptr<PasteboardReader> reader() const override;
    Subscription onChanged(std::function<void()> handler) override {
        return changed_.add(std::move(handler));
    }
    void clear() override;
    void write(const std::vector<PasteboardItem>& items) override;
    bool ownWriteTaken() const override {
        const QPointer<OwnMimeData>& latest = primaryHoldsLatest_ ? primaryData_ : ownData_;
        return latest && latest->taken();
    }
    bool ownsContent() const override;
    // The PRIMARY selection, where the desktop has one.
    std::optional<QString> primarySelectionText() const override;
    bool writePrimarySelection(const QString& text) override;

private:
    // Qt reports an own write as a change too; the write counts it once itself.
    template <typename Write> void writeOwn(Write write);

    // Receives the clipboard's change signal; disconnects with this object.
    QObject context_;
    SelectionRequestFilter requests_;
    qint64 changeCount_ = 0;
    bool writing_ = false;
    QPointer<OwnMimeData> ownData_;
    // The same text made the primary selection after the latest write, for a terminal that pastes it: then
    // the paste takes it from there (the program itself read the write to make it).
    QPointer<OwnMimeData> primaryData_;
    bool primaryHoldsLatest_ = false;
    HandlerList<> changed_;
};

} // namespace velto
