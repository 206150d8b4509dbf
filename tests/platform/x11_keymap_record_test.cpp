// The keymap records that runs of an earlier release left on the display, given back at the agent's start.
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keymap_record.h"

#include "support/x11_keymap.h"
#include "support/x11_recording_window.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

// Xlib defines None, which Google Test also uses as a name: Google Test comes first.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <vector>

namespace velto {
namespace {

void setKeyRepeat(unsigned keycode, bool on) {
    EXPECT_EQ(QProcess::execute(QStringLiteral("xset"),
                                {on ? QStringLiteral("r") : QStringLiteral("-r"), QString::number(keycode)}),
              0);
}

// The keymap records of agents on the display.
std::vector<Atom> keymapRecords(Display* display) {
    std::vector<Atom> records;
    int count = 0;
    Atom* properties = XListProperties(display, DefaultRootWindow(display), &count);
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, properties[i]);
        if (name && std::strncmp(name, "_VELTO_KEYMAP_", 14) == 0)
            records.push_back(properties[i]);
        XFree(name);
    }
    XFree(properties);
    return records;
}

// Leaves the record of the agent's key tap as a run of an earlier release wrote it when it had turned the
// key's repeat off on the core keyboard: the record's name is the agent's, as a record of its own gets it.
void leaveEarlierRunsRepeatOff(Display* display, unsigned keycode) {
    X11KeymapRecord(display, "KEY_TAP").lend(keycode, {XStringToKeysym("h")});
    const std::vector<Atom> records = keymapRecords(display);
    ASSERT_EQ(records.size(), 1u);
    const QByteArray text = "repeat " + QByteArray::number(keycode) + ' ' +
                            QByteArray::number(test::inputDeviceId("Virtual core keyboard")) + " off\n";
    XChangeProperty(display, DefaultRootWindow(display), records.front(), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.constData()), static_cast<int>(text.size()));
    XSync(display, False);
}

// A key whose repeat such a run turned off has it on again once the agent starts; one whose repeat another
// client has turned on since keeps it on. Either way the record is gone.
TEST(X11KeymapRecordTest, AnEarlierRunsRepeatOffIsOnAgainAtTheStart) {
    const X11Display display;
    const unsigned keycode = test::X11RecordingWindow::keycodeOf("h");
    struct Case {
        const char* name;
        bool onSince;
    };
    for (const Case& repeat : {Case{"still off", false}, Case{"turned on since by another client", true}}) {
        SCOPED_TRACE(repeat.name);
        ASSERT_NO_FATAL_FAILURE(leaveEarlierRunsRepeatOff(display.get(), keycode));
        setKeyRepeat(keycode, repeat.onSince);
        giveBackKeymapChangesOfEarlierRuns(display.get());
        EXPECT_TRUE(test::coreKeyboardRepeats(keycode));
        EXPECT_TRUE(keymapRecords(display.get()).empty());
    }
}

} // namespace
} // namespace velto
