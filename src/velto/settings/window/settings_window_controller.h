#pragma once

#include "velto/settings/model/settings_model.h"
#include "velto/settings/settings_window.h"
#include "velto/theme/work_screen.h"

#include <functional>
#include <memory>

class QMenuBar;
class QWidget;

namespace velto {

class SettingsWindowFrame;

// Owns the settings window: the settings model, the top-level window that hosts the settings views over it
// with the main menu above them, and the shell's close handler. Created closed and not shown; the shell shows
// it. Closing the window hides it (it is never deleted by the close) and runs `onClose` from the event loop,
// after the close has returned. The window's frame is kept in the user defaults under "VeltoSettings": the
// first showing is centred on the screen where the user works, later ones come back where the user left it
// (onto the screen nearest to it, whole, when that place is on no screen any more). Main thread only.
class SettingsWindowController final : public SettingsWindow {
public:
    // The window's content, the settings views over the model.
    using RootMaker = std::function<std::unique_ptr<QWidget>(SettingsModel& model)>;
    // The main menu in a language; its Close Settings calls `close`.
    using MenuMaker = std::function<std::unique_ptr<QMenuBar>(AppLanguage language, std::function<void()> close)>;

    // The menu rebuild and the questions of `services` are the window's own: whatever they hold is replaced.
    SettingsWindowController(SettingsServices services, const RootMaker& makeRoot, MenuMaker makeMenu,
                             std::function<void()> onClose,
                             const WorkScreen& screens = WorkScreen::underThePointer());
    ~SettingsWindowController() override;
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    SettingsModel& model() { return *model_; }
    QWidget& window();

    void reload() override;
    const Config& config() const override;
    void setConfig(const Config& config) override;
    void show() override;
    void whenShown(std::function<void(Showing)> done) override;
    void performClose() override;

    // The content size of the first showing, below the menu bar, and the smallest the window can be made.
    static constexpr int contentWidth = 820;
    static constexpr int contentHeight = 600;
    static constexpr int minimumContentWidth = 780;
    static constexpr int minimumContentHeight = 560;

private:
    void rebuildMenu(AppLanguage language);
    void windowClosed(bool destroyed);

    MenuMaker makeMenu_;
    std::function<void()> onClose_;
    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<SettingsWindowFrame> window_;
};

} // namespace velto
