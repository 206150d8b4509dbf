#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QKeyEvent;

namespace velto::test {

// The user's application in an end-to-end test of the built agent: a top-level line edit of the test
// program, on the test's display, which the agent sees as another application's window. It logs the keys
// it gets, so that a test can tell whether a chord reached it or the agent took it.
class UserLineEdit final : public QLineEdit {
public:
    UserLineEdit();

    // Makes it the active window and waits until its line edit has the keyboard focus.
    bool activate();
    // The application identifier the agent gives this window, from its WM_CLASS; empty when it has none.
    QString applicationId() const;
    // The Qt keys pressed in it since the last clearKeys().
    const std::vector<int>& keys() const { return keys_; }
    // The same keys with the modifiers they came with.
    const std::vector<QKeyCombination>& chords() const { return chords_; }
    // The same keys' layouts: the XKB group each came in.
    const std::vector<int>& groups() const { return groups_; }
    // The same keys' X server times.
    const std::vector<unsigned long>& times() const { return times_; }
    void clearKeys() {
        keys_.clear();
        chords_.clear();
        groups_.clear();
        times_.clear();
    }
    // Where the window is on the screen, its frame left out.
    QRect screenRect() const;
    // Selects the whole text as the user does with the mouse or the keys: the program then holds the desktop's
    // PRIMARY selection for it, which a selection made by the program alone does not take.
    void selectAllAsTheUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<int> keys_;
    std::vector<QKeyCombination> chords_;
    std::vector<int> groups_;
    std::vector<unsigned long> times_;
};

// Presses the keys in order and releases them in reverse, as the user's keyboard would ("Control_L",
// "Alt_L", "v").
void pressChord(std::initializer_list<const char*> keys);

// Presses the chord until the agent has set its hot key: the chord no longer reaches `window`, and
// `answered` (the agent's response) comes true. The agent grabs its hot keys some time after it starts and
// tells nobody; a press before that goes to the focused window and changes nothing.
bool pressUntilTheAgentAnswers(UserLineEdit& window, std::initializer_list<const char*> chord,
                               const std::function<bool()>& answered);

} // namespace velto::test
