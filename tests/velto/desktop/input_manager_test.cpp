/*
 * Checks how InputManager finds a source by id in its cache, when it asks the system for the list
 * again, and what its two lists contain. The fake system counts listings in `listCount` and keeps
 * the selections that reach it in `selected`, which tells a cached answer from a fresh one. The
 * manager lists once when it is created, so sources set before that are cached, while later ones
 * stay unknown to it until an unknown id or refreshCache() makes it list again.
 */
#include "velto/desktop/input_manager.h"

#include "support/fake_input_sources.h"
#include "support/selections.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::keyboardSource;

// Holds only the system, with two keyboard layouts. Each test creates its own manager, so it can
// replace the sources before the first listing.
class InputManagerTest : public ::testing::Test {
protected:
    InputManagerTest() {
        system.setSources({keyboardSource(QStringLiteral("xkb:us"), QStringLiteral("English (US)")),
                           keyboardSource(QStringLiteral("xkb:de"), QStringLiteral("German"))});
    }

    test::FakeInputSources system;
};

TEST_F(InputManagerTest, CreationFillsTheCacheAndACachedSelectionDoesNotListAgain) {
    InputManager manager(system);
    EXPECT_EQ(system.listCount, 1);
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:de")), SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_EQ(system.listCount, 1);
}

TEST_F(InputManagerTest, UnknownIdListsAgainOnEveryCallAndSelectsNothing) {
    InputManager manager(system);
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:fr")), SelectionResult::failed);
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:fr")), SelectionResult::failed);
    // One listing at creation and one for each of the two failed selections: a miss is not
    // remembered, since the source may have been enabled in between.
    EXPECT_EQ(system.listCount, 3);
    // An id still unknown after the new listing never reaches the system as a selection.
    EXPECT_TRUE(system.selected.empty());
}

TEST_F(InputManagerTest, SourceEnabledLaterIsFoundByItsFirstSelection) {
    InputManager manager(system);
    auto sources = system.enabledSources();
    sources.push_back(keyboardSource(QStringLiteral("xkb:ru"), QStringLiteral("Russian")));
    // The manager has already cached the two earlier layouts, so "xkb:ru" can only be found by the
    // listing that its own miss causes.
    system.setSources(sources);
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:ru")), SelectionResult::selected);
    EXPECT_EQ(manager.currentSourceId(), QStringLiteral("xkb:ru"));
}

TEST_F(InputManagerTest, RefusedCachedSourceFailsWithoutListingAgain) {
    InputManager manager(system);
    // The layouts are loaded again: every earlier reference is gone, though the ids are the same.
    system.setSources(system.enabledSources());
    // Read after the test's own call of enabledSources(), so that only a listing made by the
    // selection below could change it.
    const int listed = system.listCount;
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:de")), SelectionResult::failed);
    EXPECT_EQ(system.listCount, listed);
    // The attempt did reach the system, through the outdated cached reference, and was refused
    // there. This differs from an unknown id, which leaves `selected` empty.
    ASSERT_EQ(system.selected.size(), 1u);

    // The ids are unchanged, so no miss would bring in the new references; only an explicit
    // refresh replaces them.
    manager.refreshCache();
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:de")), SelectionResult::selected);
}

TEST_F(InputManagerTest, LaterDuplicateWinsAndAliasesSelectWithoutListing) {
    InputSource us = keyboardSource(QStringLiteral("xkb:us"), QStringLiteral("English (US)"));
    us.aliases = {QStringLiteral("com.apple.keylayout.ABC")};
    // Two sources share "xkb:de". Selecting by id reaches the second, yet listAllSources() keeps
    // both, which with "xkb:us" makes the three entries expected at the end.
    system.setSources({keyboardSource(QStringLiteral("xkb:de"), QStringLiteral("German")),
                       keyboardSource(QStringLiteral("xkb:de"), QStringLiteral("German (second)")), us});
    InputManager manager(system);

    EXPECT_EQ(test::selectNow(manager, QStringLiteral("xkb:de")), SelectionResult::selected);
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("com.apple.keylayout.ABC")), SelectionResult::selected);
    ASSERT_EQ(system.selected.size(), 2u);
    EXPECT_EQ(system.selected[0].name, QStringLiteral("German (second)"));
    EXPECT_EQ(system.selected[1].id, QStringLiteral("xkb:us"));
    EXPECT_EQ(system.listCount, 1);
    // Aliases select, but are not listed.
    EXPECT_EQ(manager.listAllSources().size(), 3u);
}

TEST_F(InputManagerTest, ListsKeepTheSystemOrderAndFilterAsTheirUsesNeed) {
    auto source = [](const char* id, const char* name, InputSource::Category category, bool selectable) {
        InputSource source = keyboardSource(QString::fromLatin1(id), QString::fromLatin1(name));
        source.category = category;
        source.isSelectCapable = selectable;
        return source;
    };
    using Category = InputSource::Category;
    // Of these seven, the two with an empty id or name are in neither list. The selectable list
    // also drops Pinyin and "Unknown" for their category and German for not being select capable,
    // which leaves two of the five. Russian comes before English throughout, so sorting by name
    // would fail the test.
    system.setSources({
        source("xkb:ru", "Russian", Category::Keyboard, true),
        source("im:pinyin", "Pinyin", Category::Other, true),
        source("xkb:de", "German", Category::Keyboard, false),
        source("no-category", "Unknown", Category::None, true),
        source("", "No id", Category::Keyboard, true),
        source("no-name", "", Category::Keyboard, true),
        source("xkb:us", "English (US)", Category::Keyboard, true),
    });
    InputManager manager(system);

    EXPECT_EQ(manager.selectableSources(),
              (std::vector<ListedInputSource>{{QStringLiteral("xkb:ru"), QStringLiteral("Russian")},
                                              {QStringLiteral("xkb:us"), QStringLiteral("English (US)")}}));
    EXPECT_EQ(manager.listAllSources(),
              (std::vector<ListedInputSource>{{QStringLiteral("xkb:ru"), QStringLiteral("Russian")},
                                              {QStringLiteral("im:pinyin"), QStringLiteral("Pinyin")},
                                              {QStringLiteral("xkb:de"), QStringLiteral("German")},
                                              {QStringLiteral("no-category"), QStringLiteral("Unknown")},
                                              {QStringLiteral("xkb:us"), QStringLiteral("English (US)")}}));
}

// Uses no fixture, because the fixture's constructor would give the system two layouts.
TEST(InputManager, WithoutAnySourcesNothingIsListedOrSelected) {
    test::FakeInputSources system;
    InputManager manager(system);
    EXPECT_TRUE(manager.listAllSources().empty());
    EXPECT_TRUE(manager.selectableSources().empty());
    EXPECT_EQ(test::selectNow(manager, QStringLiteral("com.apple.keylayout.ABC")), SelectionResult::failed);
    EXPECT_EQ(manager.currentSourceId(), std::nullopt);
}

} // namespace
} // namespace velto
