#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct _XDisplay;

namespace velto {

// The keys the program posts through XTest, announced before they are posted, so that the key event tap
// tells them from the user's keys when the server reports them: the tap hides the program's own keys from
// the key engine, and shows a marked key as the key it stands for. Thread-safe.
class PostedKeyLedger final {
public:
    // What the key engine sees of a marked key.
    struct Mark {
        std::uint16_t virtualKey = 0;
        std::u16string characters;
        std::int64_t userData = 0;
    };
    // How a posted key is seen: hidden, or as its mark.
    using Entry = std::optional<Mark>;

    // A tap starts or stops reading the ledger; announcements are kept only while one does.
    void addReader();
    void removeReader();

    // The program posts keys on this connection to the display, or does no longer: a synthetic key that another
    // client posted is a key of the user's, whatever keycode it has.
    void addPoster(_XDisplay* display);
    void removePoster(_XDisplay* display);
    // Whether the client with this resource-id base, as RECORD names a client, is one of the program's posters.
    bool postsFrom(unsigned long idBase);

    // The program is about to post a press or release of this keycode: the XTest keyboard (an XInput device id)
    // to post it through, 0 for the core keyboard's. A press goes through the one of the master keyboard the
    // user types on, a release through its press's.
    unsigned expect(unsigned keycode, bool press, Entry entry = std::nullopt);
    // The user types on the master keyboard whose XTest keyboard this is, 0 for the core keyboard: the
    // program's keys go there too, to its focus and with its modifiers. Posted through another master
    // keyboard, a key would end the repeat of a key held on that one (a keyboard repeats the last key pressed
    // on it).
    void setTypingKeyboard(unsigned xtestKeyboard);
    // The server reported a synthetic press or release of this keycode: the entry it fulfils, if the
    // program posted it. Announcements older than a few seconds were lost and are dropped.
    std::optional<Entry> take(unsigned keycode, bool press);
    // Whether announced keys have not been reported yet.
    bool isAwaitingKeys();
    // When the announced keys not reported yet are all given up as lost, unless more are announced; none
    // while no key is awaited.
    std::optional<std::chrono::steady_clock::time_point> awaitedUntil();

private:
    // Needs the mutex.
    void dropLost();

    struct Expected {
        unsigned keycode;
        bool press;
        Entry entry;
        std::chrono::steady_clock::time_point at;
    };

    std::mutex mutex_;
    int readers_ = 0;
    std::deque<Expected> expected_;
    unsigned typingKeyboard_ = 0;
    // Keycodes pressed through an XTest keyboard other than the core one's → that keyboard.
    std::map<unsigned, unsigned> pressedOn_;
    // The resource-id bases of the posting connections, each as often as it was added.
    std::multiset<unsigned long> posters_;
};

// Announces the program's key in the ledger and posts it through XTest, on the keyboard the ledger gives.
void postKey(_XDisplay* display, PostedKeyLedger& ledger, unsigned keycode, bool press,
             PostedKeyLedger::Entry entry = std::nullopt);
// Posts the key through this XTest keyboard (an XInput device id), 0 for the core keyboard's.
void postKeyOn(_XDisplay* display, unsigned xtestKeyboard, unsigned keycode, bool press);

} // namespace velto
