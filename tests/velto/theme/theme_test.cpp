/*
 * Pins what each look gives the panels and how a change of look reaches what is on the screen.
 * Each look is first read as plain tokens and compared with a table written out here, then painted
 * onto a view, where later tests read back the material, the colours and the light or dark
 * appearance. The last part compares who follows a change: a panel repaints when the theme manager
 * changes style, while the pill keeps the look it was built with. The table columns and the style
 * list share one index, so their order must agree.
 */
#include "velto/theme/recording_indicator.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/velto_panel.h"
#include "velto/theme/visual_effect_view.h"
#include "velto/theme/work_screen.h"

#include "support/expected_messages.h"
#include "support/manual_scheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

namespace velto {
namespace {

using C = ThemeColor;
using S = SystemColor;

// Column i of every array below belongs to styles[i]. A new style needs one more entry in each
// array, at its declared position, because the loops run to styles.size() and index the arrays
// without a bounds check.
const std::vector<VeltoThemeStyle> styles = allCases<VeltoThemeStyle>();

// The look table row by row, one column per style in declared order.
TEST(ThemeManager, TokensOfEveryLook) {
    using M = EffectMaterial;
    const std::array<M, 6> material{M::popover,   M::headerView, M::hudWindow,
                                    M::hudWindow, M::popover,    M::windowBackground};
    // Only the last look has an inactive effect; it is also the one with the windowBackground
    // material.
    const std::array<EffectState, 6> state{EffectState::active, EffectState::active, EffectState::active,
                                           EffectState::active, EffectState::active, EffectState::inactive};
    const std::array<double, 6> cornerRadius{16, 16, 14, 12, 16, 10};
    const std::array<double, 6> borderWidth{0.75, 0.75, 0.5, 1.2, 1.0, 1.0};
    const std::array<C, 6> borderColor{C::grey(1.0, 0.16),         C::grey(0.0, 0.12),
                                       C::grey(1.0, 0.08),         C::system(S::teal, 0.7),
                                       C::system(S::purple, 0.45), C::system(S::separator)};
    // nullopt means that the look has no solid fill and shows its effect material. The fourth and
    // fifth fills keep an alpha just under 1, at 0.96 and 0.94, and the last takes a system
    // colour, so it resolves by appearance.
    const std::array<std::optional<C>, 6> solid{std::nullopt,
                                                std::nullopt,
                                                std::nullopt,
                                                C::rgb(0.03, 0.04, 0.06, 0.96),
                                                C::rgb(0.09, 0.09, 0.15, 0.94),
                                                C::system(S::windowBackground)};
    const std::array<C, 6> title{
        C::system(S::label),         C::grey(0.1, 1),    C::grey(0.95, 1), C::system(S::teal),
        C::rgb(0.75, 0.68, 0.98, 1), C::system(S::label)};
    const std::array<C, 6> hint{C::system(S::secondaryLabel),
                                C::grey(0.45, 1),
                                C::grey(0.6, 1),
                                C::grey(0.6, 1),
                                C::rgb(0.55, 0.55, 0.75, 1),
                                C::system(S::secondaryLabel)};
    const std::array<C, 6> label{C::system(S::label), C::grey(0.15, 1),           C::grey(0.9, 1),
                                 C::grey(0.95, 1),    C::rgb(0.88, 0.9, 0.98, 1), C::system(S::label)};
    const std::array<C, 6> badgeBg{
        C::system(S::controlAccent, 0.14), C::system(S::blue, 0.12),  C::grey(1.0, 0.1),
        C::system(S::teal, 0.18),          C::system(S::purple, 0.2), C::system(S::secondaryLabel, 0.1)};
    const std::array<C, 6> badgeBorder{
        C::system(S::controlAccent, 0.38), C::system(S::blue, 0.4),   C::grey(1.0, 0.25),
        C::system(S::teal, 0.75),          C::system(S::purple, 0.6), C::system(S::separator)};
    const std::array<C, 6> badgeText{
        C::system(S::controlAccent), C::system(S::blue),        C::grey(0.95, 1),
        C::system(S::teal),          C::rgb(0.8, 0.72, 1.0, 1), C::system(S::label)};

    // Walks the columns. The checks are EXPECT, so one wrong token does not hide the others, and
    // the trace names the look that failed.
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const VeltoThemeStyle style = styles[i];
        SCOPED_TRACE(rawName(style).toStdString());
        const VeltoThemeTokens tokens = ThemeManager::tokens(style);
        EXPECT_EQ(tokens.style, style);
        EXPECT_EQ(tokens.material, material[i]);
        // The blending mode is the same for all looks, so it has no row in the table.
        EXPECT_EQ(tokens.blendingMode, EffectBlending::behindWindow);
        EXPECT_EQ(tokens.state, state[i]);
        // Compared exactly, without a tolerance: the tokens must hold these very values and not
        // the rounded result of a calculation.
        EXPECT_EQ(tokens.cornerRadius, cornerRadius[i]);
        EXPECT_EQ(tokens.borderWidth, borderWidth[i]);
        EXPECT_EQ(tokens.borderColor, borderColor[i]);
        EXPECT_EQ(tokens.solidBackgroundColor, solid[i]);
        EXPECT_EQ(tokens.titleColor, title[i]);
        EXPECT_EQ(tokens.hintColor, hint[i]);
        EXPECT_EQ(tokens.labelColor, label[i]);
        EXPECT_EQ(tokens.badgeBgColor, badgeBg[i]);
        EXPECT_EQ(tokens.badgeBorderColor, badgeBorder[i]);
        EXPECT_EQ(tokens.badgeTextColor, badgeText[i]);
    }
}

// A system colour is a name until resolve() is given an appearance: the label is nearly black on
// light and nearly white on dark. A grey is a fixed value and resolves the same for both, its
// opacity included.
TEST(ThemeColor, SystemColoursFollowTheAppearanceAndTakeAnOpacity) {
    const QColor light = C::system(S::label).resolve(Appearance::light);
    const QColor dark = C::system(S::label).resolve(Appearance::dark);
    EXPECT_LT(light.lightnessF(), 0.2);
    EXPECT_GT(dark.lightnessF(), 0.8);
    // QColor keeps alpha as a 16-bit integer, so 0.7 comes back slightly off and needs the
    // tolerance.
    EXPECT_NEAR(C::system(S::teal, 0.7).resolve(Appearance::dark).alphaF(), 0.7, 0.001);
    EXPECT_EQ(C::grey(1.0, 0.16).resolve(Appearance::light), C::grey(1.0, 0.16).resolve(Appearance::dark));
}

// Listeners are told only when the style really changes. Of the three updates just the middle one
// counts: the first names the style that a new manager already has, and the last repeats hudDark.
TEST(ThemeManager, PostsOneNoticePerChangeOfStyle) {
    ThemeManager theme;
    QSignalSpy notices(&theme, &ThemeManager::themeDidChange);
    // Also fixes the starting style: were it any other than liquidGlass, this call would post a
    // notice and the count would not be 0.
    theme.update(VeltoThemeStyle::liquidGlass);
    EXPECT_EQ(notices.count(), 0);
    theme.update(VeltoThemeStyle::hudDark);
    EXPECT_EQ(notices.count(), 1);
    theme.update(VeltoThemeStyle::hudDark);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(theme.currentStyle(), VeltoThemeStyle::hudDark);
}

// One view is painted twice on purpose. cyberOLED has a solid colour and liquidGlass has none, so
// apply() must write the missing colour too; if it skipped a nullopt, the dark fill would stay
// behind the new look.
TEST(ThemeManager, PaintingClearsTheSolidColourOfAnEarlierLook) {
    ThemeManager theme;
    VisualEffectView view;
    theme.update(VeltoThemeStyle::cyberOLED);
    theme.apply(view);
    // Shows that there is a colour to clear; without it the nullopt check further down would prove
    // nothing.
    ASSERT_TRUE(view.look().backgroundColor.has_value());
    EXPECT_EQ(view.contentAppearance(), Appearance::dark);
    theme.update(VeltoThemeStyle::liquidGlass);
    theme.apply(view);
    EXPECT_EQ(view.look().backgroundColor, std::nullopt);
    EXPECT_EQ(view.look().cornerRadius, 16);
    EXPECT_EQ(view.look().material, EffectMaterial::popover);
}

TEST(ThemeManager, TextOnDarkLooksIsLight) {
    ThemeManager theme;
    for (VeltoThemeStyle style : allCases<VeltoThemeStyle>()) {
        SCOPED_TRACE(rawName(style).toStdString());
        theme.update(style);
        // A new view for each style, so the palette comes from this look alone and not from one
        // painted before.
        VisualEffectView view;
        theme.apply(view);
        const bool darkLook = style == VeltoThemeStyle::hudDark || style == VeltoThemeStyle::cyberOLED ||
                              style == VeltoThemeStyle::tokyoNight;
        EXPECT_EQ(view.contentAppearance(), darkLook ? Appearance::dark : Appearance::light);
        // Works in both directions: window text must be lighter than half on the three dark looks
        // and not lighter on the others.
        EXPECT_EQ(view.palette().color(QPalette::WindowText).lightnessF() > 0.5, darkLook);
    }
}

// Both panels differ only in the last argument, which decides whether the window refuses focus.
// Staying on top, having no frame and showing without activation hold for both.
TEST(VeltoPanel, IsANonActivatingOverlayThatTakesFocusOnlyWhenAllowed) {
    ThemeManager theme;
    VeltoPanel passive(theme, WorkScreen::underThePointer(), QRect(10, 20, 300, 200), std::nullopt, false);
    VeltoPanel keyCapable(theme, WorkScreen::underThePointer(), QRect(10, 20, 300, 200), std::nullopt, true);
    for (VeltoPanel* panel : {&passive, &keyCapable}) {
        const Qt::WindowFlags flags = panel->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::Tool));
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(panel->geometry(), QRect(10, 20, 300, 200));
    }
    EXPECT_TRUE(passive.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(keyCapable.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// Only panels built on VeltoPanel follow a change of look at once; the pill takes the look current when it
// builds its panel, so a change reaches it after it was hidden and shown again.
TEST(VeltoPanel, FollowsEveryChangeOfLookWhileThePillKeepsItsOwn) {
    // Showing the pill raises its window, which the offscreen platform answers with this warning.
    // Declared first, the expectation is destroyed last, after the panels and the pill.
    const test::ExpectMessages offscreenHasNoStacking(
        {QStringLiteral("This plugin does not support raise()")});
    ThemeManager theme;
    test::ManualScheduler scheduler;
    VeltoPanel ownRadius(theme, WorkScreen::underThePointer(), QRect(0, 0, 200, 100), std::nullopt, false);
    // The optional radius overrides the one in the tokens: this panel keeps 12 in every look while
    // its border colour still changes.
    VeltoPanel radius12(theme, WorkScreen::underThePointer(), QRect(0, 0, 200, 100), 12.0, false);
    RecordingIndicator pill(theme, scheduler, WorkScreen::underThePointer());
    // Shown before the first update in the loop, so its panel is built with the manager's starting
    // look, popover without a solid colour.
    pill.showBusy(QStringLiteral("Polishing…"));
    // This pointer serves the whole loop, where the pill is neither hidden nor shown. After hide()
    // the view is looked up again instead of being reused.
    const VisualEffectView* pillView = pill.panel()->findChild<VisualEffectView*>();
    ASSERT_NE(pillView, nullptr);

    const std::array<double, 6> expectedRadius{16, 16, 14, 12, 16, 10};
    for (std::size_t i = 0; i < styles.size(); ++i) {
        SCOPED_TRACE(rawName(styles[i]).toStdString());
        theme.update(styles[i]);
        const VeltoThemeTokens tokens = ThemeManager::tokens(styles[i]);
        EXPECT_EQ(ownRadius.backgroundView().look().cornerRadius, expectedRadius[i]);
        EXPECT_EQ(ownRadius.backgroundView().look().material, tokens.material);
        EXPECT_EQ(ownRadius.backgroundView().look().backgroundColor, tokens.solidBackgroundColor);
        EXPECT_EQ(radius12.backgroundView().look().cornerRadius, 12);
        EXPECT_EQ(radius12.backgroundView().look().borderColor, tokens.borderColor);
        // The starting look's values, expected in every round. The rounds whose tokens have
        // another material or a solid colour are the ones that tell a pill that keeps its look
        // from one that follows.
        EXPECT_EQ(pillView->look().material, EffectMaterial::popover);
        EXPECT_EQ(pillView->look().backgroundColor, std::nullopt);
    }

    // Still solidMinimal: the pill built now keeps its radius 15 but takes the border and the solid colour.
    pill.hide();
    pill.showMessage(QStringLiteral("Copied"), false);
    const VisualEffectView* rebuilt = pill.panel()->findChild<VisualEffectView*>();
    const VeltoThemeTokens solidMinimal = ThemeManager::tokens(VeltoThemeStyle::solidMinimal);
    // The pill's own radius again wins over the look's, which is 10 for solidMinimal.
    EXPECT_EQ(rebuilt->look().cornerRadius, 15);
    EXPECT_EQ(rebuilt->look().borderWidth, solidMinimal.borderWidth);
    EXPECT_EQ(rebuilt->look().borderColor, solidMinimal.borderColor);
    EXPECT_EQ(rebuilt->look().backgroundColor, solidMinimal.solidBackgroundColor);
}

} // namespace
} // namespace velto
