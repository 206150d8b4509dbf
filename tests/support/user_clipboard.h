#pragma once

#include "platform/linux/qt_pasteboard.h"

#include <QString>

namespace velto::test {

// The user copies `text`. The claim of the clipboard is made at the server's time, as a program does that
// copies on a key this process never saw: one at the time of this process's last event is refused once an
// agent of an earlier test on the same display has claimed the clipboard at the server's time.
inline void copyAsTheUser(const QString& text) {
    QtPasteboard().write({PasteboardItem{{PasteboardType::plainText, text.toUtf8()}}});
}

} // namespace velto::test
