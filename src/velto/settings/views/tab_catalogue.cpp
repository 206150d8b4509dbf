#include "velto/settings/views/tab_catalogue.h"

namespace velto {

const std::vector<TabGroup>& tabGroups(bool developerTabs) {
    static const std::vector<TabGroup> shortLayout{
        {QStringLiteral("commercial"), {QStringLiteral("voice"), QStringLiteral("keyboard"), QStringLiteral("clipboard")}},
    };
    static const std::vector<TabGroup> developerLayout{
        shortLayout.front(),
        {QStringLiteral("keyboard"), {QStringLiteral("leader"), QStringLiteral("apps")}},
        {QStringLiteral("features"), {QStringLiteral("polish")}},
        {QStringLiteral("extensions"),
         {QStringLiteral("markdown"), QStringLiteral("json"), QStringLiteral("tmux"), QStringLiteral("safari")}},
        {QStringLiteral("system"), {fallbackTabId}},
    };
    return developerTabs ? developerLayout : shortLayout;
}

} // namespace velto
