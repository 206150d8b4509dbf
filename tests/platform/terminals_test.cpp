#include "platform/application_ids.h"
#include "platform/terminal_recognizer.h"
#include "platform/terminals.h"

#include "support/fake_executor.h"
#include "support/fake_process_table.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(Terminals, KnowTheSevenAndTheLinuxTerminals) {
    EXPECT_EQ(Terminals::bundleIds().size(), 7u);
    for (const char* id :
         {"com.mitchellh.ghostty", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "org.gnome.Terminal",
          "org.kde.konsole", "xterm", "foot", "com.gexperts.Tilix", "terminator", "terminology"})
        EXPECT_TRUE(Terminals::contains(id)) << id;
    EXPECT_FALSE(Terminals::contains("com.apple.terminal"));
}

// Whether a window may be a terminal, and the keys it takes: by the table (its identifier or its class), by
// its desktop entry in temporary XDG folders, or by a pseudo-terminal's session under its process.
// A window reports the id of the desktop entry the settings list its application by, also where its own
// names differ from it, so that a rule made in the settings matches it.
TEST(ApplicationIds, AWindowReportsTheIdOfItsApplicationsDesktopEntry) {
    struct Case {
        WindowIdentity window;
        const char* id;
    };
    const Case cases[] = {
        {{QString(), "urxvt", "URxvt"}, "rxvt-unicode"},
        {{"rxvt-unicode", "URxvt", "URxvt"}, "rxvt-unicode"},
        {{QString(), "main", "terminology"}, "terminology"},
        {{QString(), "gnome-terminal-server", "Gnome-terminal"}, "org.gnome.Terminal"},
        {{QString(), "lxterminal", "Lxterminal"}, "lxterminal"},
        {{"org.example.Editor", "editor", "Editor"}, "org.example.Editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.instanceName.toStdString());
        EXPECT_EQ(applicationIdFor(c.window), QString::fromLatin1(c.id));
    }
}

TEST(TerminalRecognizer, KnowsATerminalHoweverItIsNamed) {
    test::TempHome home;
    const test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8()};
    home.write("system/applications/xfce4-terminal.desktop",
               "[Desktop Entry]\nType=Application\nName=Xfce Terminal\nExec=xfce4-terminal\n"
               "Categories=GTK;System;TerminalEmulator;\n");
    home.write(".local/share/applications/org.example.Editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n"
               "Categories=Utility;TextEditor;\n");

    test::FakeProcessTable processes;
    // st runs a shell in a session of its own on the pseudo-terminal it reads.
    processes.add(300, 1, std::nullopt, {"st"});
    processes.addSessionLeader(301, 300, QStringLiteral("/dev/pts/4"), {"zsh"});
    // An editor started from a terminal, and a helper of its own: both keep that terminal's session.
    processes.add(400, 90, QStringLiteral("/dev/pts/1"), {"editor"});
    processes.add(401, 400, QStringLiteral("/dev/pts/1"), {"helper"});
    // A daemon of a program that leads a session without a terminal.
    processes.add(500, 1, std::nullopt, {"app"});
    processes.addSessionLeader(501, 500, QStringLiteral("/dev/tty1"), {"daemon"});
    // A terminal's shell whose own child runs a pseudo-terminal too: only the window's process counts.
    processes.add(600, 1, std::nullopt, {"app"});
    processes.add(601, 600, std::nullopt, {"worker"});
    processes.addSessionLeader(602, 601, QStringLiteral("/dev/pts/7"), {"sh"});

    const KeyChord controlShiftC{VirtualKey::c, KeyModifier::control | KeyModifier::shift};
    const KeyChord shiftInsert{VirtualKey::help, KeyModifier::shift};
    struct Case {
        const char* name;
        ApplicationTarget application;
        // Nothing: no terminal.
        std::optional<Terminals::Keys> keys;
    };
    const Terminals::Keys xTradition = Terminals::xTraditionKeys();
    const Case cases[] = {
        {"in the table",
         {7, QStringLiteral("org.gnome.Terminal"), QStringLiteral("Gnome-terminal")},
         Terminals::keys(QStringLiteral("org.gnome.Terminal"))},
        {"xterm under a name of its own",
         {8, QStringLiteral("scratch"), QStringLiteral("XTerm")},
         Terminals::Keys{std::nullopt, shiftInsert, true, std::nullopt}},
        {"Alacritty by its class",
         {9, QStringLiteral("scratch"), QStringLiteral("Alacritty")},
         Terminals::keys(QStringLiteral("org.alacritty"))},
        {"desktop entry of a terminal emulator",
         {10, QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")},
         xTradition},
        {"desktop entry of another application",
         {400, QStringLiteral("org.example.Editor"), std::nullopt},
         std::nullopt},
        {"a pseudo-terminal's session under its process",
         {300, QStringLiteral("st-256color"), QStringLiteral("st-256color")},
         xTradition},
        {"the same without an identifier", {300, std::nullopt, std::nullopt}, xTradition},
        {"a session without a pseudo-terminal", {500, QStringLiteral("app"), std::nullopt}, std::nullopt},
        {"a pseudo-terminal further down", {600, QStringLiteral("app"), std::nullopt}, std::nullopt},
        {"no process", {std::nullopt, QStringLiteral("st-256color"), std::nullopt}, std::nullopt},
    };
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    DesktopApplicationIndex applications(executor);
    const TerminalRecognizer recognizer(processes, applications);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Terminals::Keys> keys = recognizer.keys(c.application);
        ASSERT_EQ(keys.has_value(), c.keys.has_value());
        if (keys) {
            EXPECT_EQ(keys->copy, c.keys->copy);
            EXPECT_EQ(keys->paste, c.keys->paste);
            EXPECT_EQ(keys->pastesPrimarySelection, c.keys->pastesPrimarySelection);
            EXPECT_EQ(keys->close, c.keys->close);
        }
    }
    EXPECT_EQ(recognizer.keys({7, QStringLiteral("org.gnome.Terminal"), std::nullopt})->copy, controlShiftC);
}

// The window that holds the focus counts as well as its top-level: a terminal embedded in a tabbing wrapper,
// whose own window names no process, is a terminal; where no process tells, nothing is sure.
TEST(TerminalRecognizer, TellsTheFocusByTheEmbeddedWindowAndItsTopLevel) {
    test::FakeProcessTable processes;
    processes.addSessionLeader(301, 300, QStringLiteral("/dev/pts/4"), {"zsh"});
    const ApplicationTarget wrapper{std::nullopt, QStringLiteral("tabbed"), QStringLiteral("tabbed")};
    const ApplicationTarget st{300, QStringLiteral("st-256color"), QStringLiteral("st-256color")};
    const ApplicationTarget xterm{310, QStringLiteral("foo"), QStringLiteral("XTerm")};
    const ApplicationTarget editor{320, QStringLiteral("org.example.Editor"), std::nullopt};
    using Kind = TerminalVerdict::Kind;
    struct Case {
        const char* name;
        ApplicationTarget application;
        std::optional<ApplicationTarget> embedded;
        Kind kind;
    };
    const Case cases[] = {
        {"st in a wrapper", wrapper, st, Kind::terminal},
        {"xterm in a wrapper", wrapper, xterm, Kind::terminal},
        {"an editor in a wrapper", wrapper, editor, Kind::other},
        {"a wrapper holding the focus itself", wrapper, std::nullopt, Kind::unknown},
        {"an embedded window without a process", editor, ApplicationTarget{}, Kind::unknown},
        {"st on its own", st, std::nullopt, Kind::terminal},
        {"an editor on its own", editor, std::nullopt, Kind::other},
    };
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    DesktopApplicationIndex applications(executor, QStringList{});
    const TerminalRecognizer recognizer(processes, applications);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalVerdict verdict = recognizer.recognize(c.application, c.embedded);
        EXPECT_EQ(verdict.kind, c.kind);
        // Whatever is not known to be no terminal is sent no Control chord.
        EXPECT_EQ(verdict.keys.copy.has_value(), false);
        EXPECT_EQ(verdict.keys.paste.has_value(), c.kind != Kind::other);
    }
}

} // namespace
} // namespace velto
