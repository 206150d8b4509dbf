#include "platform/linux/input_methods/framework_layouts.h"

#include <algorithm>

namespace velto {

void addLayoutAliases(std::vector<InputSource>& sources, const std::vector<FrameworkLayout>& layouts) {
    const std::size_t count = std::min(sources.size(), layouts.size());
    for (std::size_t index = 0; index < count; ++index) {
        const FrameworkLayout& layout = layouts[index];
        if (layout.layout.isEmpty())
            continue;
        sources[index].aliases << (layout.variant.isEmpty()
                                       ? QStringLiteral("xkb:") + layout.layout
                                       : QStringLiteral("xkb:") + layout.layout + u':' + layout.variant);
    }
    const auto firstUs = [&](bool plain) -> std::size_t {
        for (std::size_t index = 0; index < count; ++index) {
            if (layouts[index].layout == QLatin1String("us") && (!plain || layouts[index].variant.isEmpty()))
                return index;
        }
        return count;
    };
    std::size_t us = firstUs(true);
    if (us == count)
        us = firstUs(false);
    if (us < count)
        sources[us].aliases << QStringLiteral("com.apple.keylayout.ABC")
                            << QStringLiteral("com.apple.keylayout.US");
}

} // namespace velto
