#pragma once

#include "platform/pasteboard.h"

#include <chrono>
#include <memory>

namespace velto {

// Reads the desktop's CLIPBOARD selection over an X connection of its own, opened on the thread that reads
// at its first request: TARGETS for the types, then each type's data, in one piece or in increments (the
// INCR protocol). The owner has `answer` for each answer (its notice that the data is there, or the next
// increment), and a whole read ends `read` after its first request. An owner that misses its time is not
// asked again, and the connection goes with its window, so an answer that comes later finds nobody. Data
// larger than a request's limit is refused from the size the owner announces, or as soon as the
// increments pass the limit.
class X11SelectionReader final : public PasteboardReader {
public:
    struct Waits {
        std::chrono::milliseconds answer{3000};
        std::chrono::milliseconds read{10000};
    };

    X11SelectionReader();
    explicit X11SelectionReader(Waits waits);
    ~X11SelectionReader() override;
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    std::vector<QStringList> itemTypes() override;
    std::optional<QByteArray> data(std::size_t item, const QString& type, qsizetype limit) override;
    PasteboardContentRead wholeContent(qsizetype limit, std::chrono::milliseconds within) override;

private:
    class Connection;

    // The connection, opened now if need be; null without a display or once the owner missed its time.
    Connection* connection();
    // The data of one target the owner offers, read as the owner hands it over.
    std::optional<QByteArray> transfer(const QString& target, qsizetype limit);

    Waits waits_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    std::unique_ptr<Connection> connection_;
    std::optional<QStringList> targets_;
    bool ownerGaveNoAnswer_ = false;
    // Why the last transfer gave nothing.
    PasteboardContentRead::Failure transferFailure_ = PasteboardContentRead::Failure::none;
};

} // namespace velto
