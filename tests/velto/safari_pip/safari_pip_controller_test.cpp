// What reaches the browser extension as the picture-in-picture section changes.
#include "velto/safari_pip/safari_pip_controller.h"

#include "support/fake_browser_extension_messenger.h"

#include <gtest/gtest.h>

#include <functional>

namespace velto {
namespace {

// Turns on the one field and leaves the rest at their defaults. The feature is off by default: the
// case that switches it on starts from a plain SafariPiPConfig and expects a message.
SafariPiPConfig enabled() {
    SafariPiPConfig config;
    config.enabled = true;
    return config;
}

// Two conditions decide a send: the new section differs from the one held, and it is enabled.
// Switching off therefore sends nothing although a field changed, and the order of the sites
// counts as a change.
TEST(SafariPiPControllerTest, SendsEveryFieldOnlyWhenAFieldChangesWhileEnabled) {
    struct Case {
        const char* name;
        SafariPiPConfig launch;
        std::function<void(SafariPiPConfig&)> edit;
        bool sends;
    };
    const Case cases[] = {
        {"the same values saved again", enabled(), [](SafariPiPConfig&) {}, false},
        {"a switch changes while enabled", enabled(), [](SafariPiPConfig& c) { c.tabSwitch = false; }, true},
        {"the feature is switched on", SafariPiPConfig{}, [](SafariPiPConfig& c) { c.enabled = true; }, true},
        {"the feature is switched off", enabled(), [](SafariPiPConfig& c) { c.enabled = false; }, false},
        {"a change while disabled", SafariPiPConfig{}, [](SafariPiPConfig& c) { c.scrollSwitch = false; }, false},
        {"the sites are reordered", [] { auto c = enabled(); c.sites = {"a.com", "b.com"}; return c; }(),
         [](SafariPiPConfig& c) { c.sites = {"b.com", "a.com"}; }, true},
    };
    // Each case has its own messenger and controller, so the count of sent messages starts at
    // zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeBrowserExtensionMessenger messenger;
        SafariPiPController controller(c.launch, messenger);
        EXPECT_TRUE(messenger.sent.empty()) << "nothing at launch";
        SafariPiPConfig edited = c.launch;
        c.edit(edited);
        controller.updateConfig(edited);
        EXPECT_EQ(messenger.sent.size(), c.sends ? 1u : 0u);
        // Matters most where nothing is sent: after switching off, the controller must hold the
        // disabled section.
        EXPECT_EQ(controller.config(), edited) << "the section is kept either way";
    }
}

// Starting from the disabled defaults, the update is a change that ends enabled, so exactly one
// message goes out. A list mode outside the known ones and a non-ASCII site pass through
// unaltered.
TEST(SafariPiPControllerTest, TheMessageCarriesTheSixSettingsWithTheListModeAsStored) {
    test::FakeBrowserExtensionMessenger messenger;
    SafariPiPController controller(SafariPiPConfig{}, messenger);
    SafariPiPConfig config = enabled();
    config.windowSwitch = false;
    config.listMode = QStringLiteral("greylist");
    config.sites = {QStringLiteral("video.example"), QStringLiteral("视频.example")};
    controller.updateConfig(config);

    ASSERT_EQ(messenger.sent.size(), 1u);
    EXPECT_EQ(messenger.sent[0].first, "updateConfig");
    // Comparing the whole object also fails on a missing or additional key. The tab and scroll
    // switches are true here by default.
    EXPECT_EQ(messenger.sent[0].second, Json::parse(R"({"config": {"enabled": true, "tabSwitch": true,
        "windowSwitch": false, "scrollSwitch": true, "listMode": "greylist",
        "sites": ["video.example", "视频.example"]}})"));
}

} // namespace
} // namespace velto
