#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QStringList>

#include <vector>

namespace velto::test {

// The identities of `items` in their order, for comparing a history with the expected one in one line.
inline QStringList clipIds(const std::vector<ClipItem>& items) {
    QStringList list;
    for (const ClipItem& item : items)
        list << item.id;
    return list;
}

} // namespace velto::test
