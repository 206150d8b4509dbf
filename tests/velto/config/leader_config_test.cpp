/*
 * Checks how the leader section of the configuration is read from JSON, written back and compared.
 * Most tests pass literal JSON through one decoding helper and compare the resulting command tree,
 * or the returned error, with an expected value. Submenus nest further commands inside an action,
 * so the tests reach down the tree by unpacking the action's variant. Decoding also upgrades an
 * older tree by appending a restart item, which is why some trees come out longer than their JSON.
 */
#include "velto/config/leader_config.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velto {
namespace {

// The last argument is the root of the path in error messages, as in "leader.key: ...". A
// successful decode returns an error that tests false, hence the ASSERT_FALSE around the calls.
JsonError decodeLeader(const char* text, LeaderConfig& out) {
    return decodeJson(Json::parse(text), out, "leader");
}

// The reference points into the command, so the command must outlive it. std::get throws
// std::bad_variant_access if the action is of another kind, which fails the test.
const LeaderAction::Submenu& submenuOf(const LeaderCommand& command) {
    return std::get<LeaderAction::Submenu>(command.action.value);
}

// Builds the command that decoding yields for JSON without id and icon: the id is derived as
// key:title, so "t" and "Terminal" give "t:Terminal".
LeaderCommand item(const char* key, const char* title, LeaderAction::Value action) {
    return {QStringLiteral("%1:%2").arg(key, title), key, title, std::nullopt, {std::move(action)}};
}

TEST(LeaderConfig, BuiltInTree) {
    const std::vector<LeaderCommand>& tree = LeaderConfig::defaultCommands();
    ASSERT_EQ(tree.size(), 10u);
    // Equal addresses show that repeated calls return the same tree, so the generated part of the
    // ids cannot differ between calls.
    EXPECT_EQ(&tree, &LeaderConfig::defaultCommands());
    // Built-in ids carry an uppercase UUID after key and title, unlike the plain key:title derived
    // for decoded commands.
    const QRegularExpression id("^b:Browser:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(id.match(tree[0].id).hasMatch()) << tree[0].id.toStdString();
    EXPECT_EQ(tree[0].action, (LeaderAction{LeaderAction::App{"defaultBrowser"}}));
    EXPECT_EQ(submenuOf(tree[6]).name, "Window Layout");
    EXPECT_EQ(submenuOf(tree[6]).items.size(), 10u);
    EXPECT_EQ(submenuOf(tree[7]).name, "System Controls");
    EXPECT_EQ(submenuOf(tree[7]).items.back().action, (LeaderAction{SystemAction::restart}));
    EXPECT_EQ(submenuOf(tree[8]).items.size(), 5u);
    EXPECT_EQ(submenuOf(tree[9]).items[4].title, "snake_case");
}

TEST(LeaderConfig, AbsentAndNullKeysKeepDefaults) {
    LeaderConfig leader;
    // An explicit false replaces the default, while null counts like an absent key and leaves the
    // delay as it was.
    ASSERT_FALSE(decodeLeader(R"({"enabled": false, "menuDelayMs": null})", leader));
    LeaderConfig expected;
    expected.enabled = false;
    EXPECT_EQ(leader, expected);
    EXPECT_EQ(leader.commands, LeaderConfig::defaultCommands()) << "the restart item is there: nothing added";
}

// The three commands cover a derived id, a given id with a null icon and an unknown key that is
// ignored, and a submenu with an empty list, which is valid.
TEST(LeaderConfig, CommandsDecodeTolerantlyAndWriteBackTheSame) {
    LeaderConfig leader;
    ASSERT_FALSE(decodeLeader(R"({"commands": [
        {"key": "t", "title": "Terminal", "action": {"type": "app", "target": "org.gnome.Terminal"}},
        {"id": "custom", "key": "g", "title": "Git", "icon": null, "extra": 1,
         "action": {"type": "shell", "target": "git status"}},
        {"key": "e", "title": "Empty", "icon": "tray", "action": {"type": "submenu", "name": "Nothing", "items": []}}
    ]})",
                              leader));
    const std::vector<LeaderCommand> expected{
        item("t", "Terminal", LeaderAction::App{"org.gnome.Terminal"}),
        {"custom", "g", "Git", std::nullopt, {LeaderAction::Shell{"git status"}}},
        {"e:Empty", "e", "Empty", "tray", {LeaderAction::Submenu{"Nothing", {}}}},
    };
    EXPECT_EQ(leader.commands, expected);

    const Json encoded = encodeJson(leader);
    EXPECT_EQ(encoded.size(), 6u);
    // A command without icon is written without the key, not with a null.
    EXPECT_FALSE(encoded["commands"][0].contains("icon"));
    EXPECT_EQ(encoded["commands"][2]["action"],
              Json::parse(R"({"type": "submenu", "name": "Nothing", "items": []})"));
    LeaderConfig again;
    ASSERT_FALSE(decodeJson(encoded, again, "leader"));
    EXPECT_EQ(again, leader);
}

// Each error is the full path to the offending value, with array indexes, followed by the reason.
// One bad command is enough to make the whole section return an error.
TEST(LeaderConfig, InvalidContentFailsTheSection) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"unknown type", R"({"commands": [{"key": "l", "title": "L", "action": {"type": "launch"}}]})",
         "leader.commands[0].action.type: Unknown action type: launch"},
        {"type compared exactly",
         R"({"commands": [{"key": "a", "title": "A", "action": {"type": "App", "target": "x"}}]})",
         "leader.commands[0].action.type: Unknown action type: App"},
        {"unknown window action",
         R"({"commands": [{"key": "w", "title": "W", "action": {"type": "window", "target": "fullscreen"}}]})",
         "leader.commands[0].action.target: unknown value \"fullscreen\""},
        {"missing target", R"({"commands": [{"key": "a", "title": "A", "action": {"type": "app"}}]})",
         "leader.commands[0].action.target: missing"},
        {"submenu without items",
         R"({"commands": [{"key": "s", "title": "S", "action": {"type": "submenu", "name": "S"}}]})",
         "leader.commands[0].action.items: missing"},
        {"command without title", R"({"commands": [{"key": "a", "action": {"type": "app", "target": "x"}}]})",
         "leader.commands[0].title: missing"},
        {"delay as a string", R"({"menuDelayMs": "200"})", "leader.menuDelayMs: expected a whole number"},
        {"unknown key", R"({"key": "capsLock"})", "leader.key: unknown value \"capsLock\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object per case keeps values of an earlier decode from leaking into the next.
        LeaderConfig leader;
        EXPECT_EQ(decodeLeader(c.text, leader), QString::fromUtf8(c.error));
    }
}

// A tree as older files hold it: "System Controls" with four items and no restart.
const char* olderTree = R"({"commands": [
    {"key": "w", "title": "Window", "action": {"type": "submenu", "name": "Window Layout", "items": []}},
    {"key": "z", "title": "Other title", "action": {"type": "submenu", "name": "System Controls", "items": [
        {"key": "m", "title": "Mute Mic", "action": {"type": "system", "target": "muteMic"}},
        {"key": "s", "title": "Sleep Display", "action": {"type": "system", "target": "sleepDisplay"}},
        {"key": "l", "title": "Lock Screen", "action": {"type": "system", "target": "lockScreen"}},
        {"key": "r", "title": "Reload", "action": {"type": "shell", "target": "reload"}}]}},
    {"key": "y", "title": "Again", "action": {"type": "submenu", "name": "System Controls", "items": []}}
]})";

// The first "System Controls" has four items and no restart, so decoding appends one as the fifth.
// That "Reload" already uses the key r does not prevent it.
TEST(LeaderConfig, OlderSystemControlsGainRestartOnce) {
    LeaderConfig first;
    ASSERT_FALSE(decodeLeader(olderTree, first));
    const auto& items = submenuOf(first.commands[1]).items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items.back(),
              (LeaderCommand{appendedRestartId, "r", "Restart", "arrow.clockwise", {SystemAction::restart}}));
    // The submenu is found by the name in its action; the command's own title differs here and is
    // left unchanged.
    EXPECT_EQ(first.commands[1].title, "Other title");
    EXPECT_TRUE(submenuOf(first.commands[2]).items.empty()) << "only the first System Controls is looked at";

    LeaderConfig second;
    ASSERT_FALSE(decodeLeader(olderTree, second));
    EXPECT_EQ(first, second) << "the appended identifier is fixed";

    // Writing the upgraded tree and reading it again must stay at five items: the restart item is
    // now present, so nothing is appended a second time.
    LeaderConfig reloaded;
    ASSERT_FALSE(decodeJson(encodeJson(first), reloaded, "leader"));
    EXPECT_EQ(submenuOf(reloaded.commands[1]).items.size(), 5u);
}

// The first command has the wanted text as its title but another submenu name; the second holds a
// submenu of the right name one level too deep. Neither may gain an item.
TEST(LeaderConfig, OnlyATopLevelSubmenuNamedSystemControlsIsMigrated) {
    LeaderConfig leader;
    ASSERT_FALSE(decodeLeader(R"({"commands": [
        {"key": "s", "title": "System Controls", "action": {"type": "submenu", "name": "Controls", "items": []}},
        {"key": "n", "title": "Nested", "action": {"type": "submenu", "name": "Nested", "items": [
            {"key": "s", "title": "S", "action": {"type": "submenu", "name": "System Controls", "items": []}}]}}
    ]})",
                              leader));
    EXPECT_TRUE(submenuOf(leader.commands[0]).items.empty());
    EXPECT_TRUE(submenuOf(submenuOf(leader.commands[1]).items[0]).items.empty());
}

TEST(LeaderConfig, ActionEqualityLooksAtKindAndPayload) {
    EXPECT_EQ((LeaderAction{LeaderAction::App{"x"}}), (LeaderAction{LeaderAction::App{"x"}}));
    EXPECT_FALSE((LeaderAction{LeaderAction::App{"x"}}) == (LeaderAction{LeaderAction::Shell{"x"}}));
    EXPECT_FALSE((LeaderAction{WindowAction::close}) == (LeaderAction{WindowAction::center}));
    // Both enumerations have a showDesktop, so equal enumerator names must not make actions of
    // different kinds equal.
    EXPECT_FALSE((LeaderAction{SystemAction::showDesktop}) == (LeaderAction{WindowAction::showDesktop}));
    const LeaderAction menu{LeaderAction::Submenu{"M", {item("a", "A", TextAction::uppercase)}}};
    LeaderAction other = menu;
    // Changes the nested item in the copy alone. The comparison must descend into the submenu's
    // items to notice it, since name, key and title still agree.
    std::get<LeaderAction::Submenu>(other.value).items[0].action = {TextAction::lowercase};
    EXPECT_FALSE(menu == other);
}

} // namespace
} // namespace velto
