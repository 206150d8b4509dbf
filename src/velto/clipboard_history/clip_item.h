#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <tuple>

namespace velto {

// What a clipboard history entry holds.
enum class ClipKind { text, files, image, voice };

inline constexpr std::array<EnumCase<ClipKind>, 4> clipKindCases{{
    {ClipKind::text, "text"},
    {ClipKind::files, "files"},
    {ClipKind::image, "image"},
    {ClipKind::voice, "voice"},
}};
constexpr std::span<const EnumCase<ClipKind>> enumCases(ClipKind) {
    return clipKindCases;
}

// A point in time as the clipboard history stores it: seconds since 2001-01-01 00:00:00 UTC, with fraction.
// Kept as that number, so that a stored date reads back and is written again unchanged.
struct HistoryDate {
    double seconds = 0;

    // The date of an entry that is still being captured and not yet recorded: 1 January of the year 1.
    static HistoryDate distantPast() { return {-63'114'076'800.0}; }
    static HistoryDate from(const QDateTime& time);
    QDateTime toDateTime() const;
    // Milliseconds since 1970-01-01 00:00:00 UTC, with fraction.
    double msecsSinceEpoch() const;

    friend auto operator<=>(const HistoryDate&, const HistoryDate&) = default;
};

JsonError decodeJson(const Json& value, HistoryDate& out, const QString& path);
Json encodeJson(HistoryDate date);

// One clipboard history entry. What `text`, `bytes`, `length` and `lines` hold depends on the kind: see the
// capture (pasteboard_content.h). Characters are user-perceived characters.
struct ClipItem {
    // Upper-case UUID, given when the entry is first recorded and kept for life; it names the entry's file.
    QString id;
    ClipKind kind = ClipKind::text;
    QString text;
    // 32 lower-case hexadecimal digits; equal keys are the same content.
    QString hash;
    // The application that had the focus when the entry was recorded.
    std::optional<QString> app;
    // First recorded; kept when the same content is recorded again.
    HistoryDate created = HistoryDate::distantPast();
    // Last recorded or taken from the history.
    HistoryDate used = HistoryDate::distantPast();
    // Exempt from trimming and from clearing that keeps pinned entries.
    bool pinned = false;
    qint64 bytes = 0;
    qint64 length = 0;
    qint64 lines = 0;
    qint64 width = 0;
    qint64 height = 0;

    // The one-line title: the text with its white space folded, the file names, or the image size.
    QString title() const;
    // The detail line: characters and lines, the number of files, or the image size and byte count.
    QString summary() const;

    friend bool operator==(const ClipItem&, const ClipItem&) = default;
};

constexpr auto jsonFields(const ClipItem*) {
    using C = ClipItem;
    return std::tuple{
        JsonField{"id", &C::id},         JsonField{"kind", &C::kind},     JsonField{"text", &C::text},
        JsonField{"hash", &C::hash},     JsonField{"app", &C::app},       JsonField{"created", &C::created},
        JsonField{"used", &C::used},     JsonField{"pinned", &C::pinned}, JsonField{"bytes", &C::bytes},
        JsonField{"length", &C::length}, JsonField{"lines", &C::lines},   JsonField{"width", &C::width},
        JsonField{"height", &C::height},
    };
}

} // namespace velto
