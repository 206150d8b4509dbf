#pragma once

#include "support/temp_home.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace velto::test {

// A private X server for one test or one test program: Xvfb on a free display number, started with
// -noreset (otherwise it resets its keymap and properties whenever its last client disconnects, for example
// right after setxkbmap exits), DISPLAY pointing at it while the object lives, killed on destruction.
class XvfbDisplay final {
public:
    static constexpr const char* defaultScreen = "1280x800x24";

    // `screen` is Xvfb's size and depth of the screen.
    explicit XvfbDisplay(const QString& screen = QLatin1String(defaultScreen));
    // A server for a test of what follows the server's end. Servers started as above take the lowest free
    // number, the one a server just ended leaves; another test's new server would then answer under the
    // ended one's name, as if it still ran. This one takes a number far above those.
    static std::unique_ptr<XvfbDisplay> withANumberNotTakenAgain(
        const QString& screen = QLatin1String(defaultScreen));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return pid_ > 0; }
    // The display name, e.g. ":12".
    QString name() const { return name_; }
    // Loads keyboard layouts as groups, e.g. "us,de,ru"; true when setxkbmap succeeded.
    bool setLayouts(const QString& layouts, const QString& variants = {}) const;

private:
    struct NotStarted {};
    explicit XvfbDisplay(NotStarted) {}

    // Starts Xvfb on `number`, or on the lowest free number without one; false when it did not start.
    bool start(const QByteArray& screen, const std::optional<int>& number);

    pid_t pid_ = -1;
    QString name_;
    std::unique_ptr<ScopedEnv> display_;
};

} // namespace velto::test
