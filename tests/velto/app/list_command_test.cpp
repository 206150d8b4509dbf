/*
 * Checks the exact text inputSourceListing builds from an InputManager over a fake system, first
 * without sources, then with two.
 */
#include "velto/app/list_command.h"

#include "velto/desktop/input_manager.h"

#include "support/fake_input_sources.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(ListCommand, PrintsTheHeadingAndOneBulletLinePerSourceInTheSystemsOrder) {
    test::FakeInputSources system;
    InputManager empty(system);
    EXPECT_EQ(inputSourceListing(empty), QStringLiteral("Available Input Sources on this Mac:\n"));

    system.setSources(
        {test::keyboardSource(QStringLiteral("xkb:ru"), QStringLiteral("Russian")),
         test::keyboardSource(QStringLiteral("xkb:us:dvorak"), QStringLiteral("English (Dvorak)"))});
    // Built after setSources, so the result doesn't depend on an existing manager noticing the
    // change.
    InputManager two(system);
    // The bytes E2 80 A2 are the UTF-8 bullet; sorting by name would put English before Russian
    // and fail.
    EXPECT_EQ(inputSourceListing(two).toUtf8(),
              QByteArray("Available Input Sources on this Mac:\n"
                         "  \xE2\x80\xA2 xkb:ru -> Russian\n"
                         "  \xE2\x80\xA2 xkb:us:dvorak -> English (Dvorak)\n"));
}

} // namespace
} // namespace velto
