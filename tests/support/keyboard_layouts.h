#pragma once

#include <QString>
#include <QStringList>

namespace velto::test {

// Keyboard layouts loaded as groups on the test's display while the object lives, the first one current, as
// setxkbmap loads its arguments ("-layout", "us,de"); the US layout alone again afterwards, as the test
// program's server starts, so that a test that comes later finds the keymap it expects. The programs' tests
// share one server.
class LoadedLayouts final {
public:
    explicit LoadedLayouts(const QStringList& arguments);
    // The layouts named, e.g. "de,us".
    explicit LoadedLayouts(const QString& layouts);
    ~LoadedLayouts();
    LoadedLayouts(const LoadedLayouts&) = delete;
    LoadedLayouts& operator=(const LoadedLayouts&) = delete;

    // Whether setxkbmap loaded them.
    bool loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

} // namespace velto::test
