#include "platform/terminals.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(Terminals, KnowTheSevenAndTheLinuxTerminals) {
    EXPECT_EQ(Terminals::bundleIds().size(), 7u);
    for (const char* id :
         {"com.mitchellh.ghostty", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "org.gnome.Terminal",
          "org.kde.konsole", "xterm", "foot", "com.gexperts.Tilix", "terminator"})
        EXPECT_TRUE(Terminals::contains(id)) << id;
    EXPECT_FALSE(Terminals::contains("com.apple.terminal"));
}

} // namespace
} // namespace velto
