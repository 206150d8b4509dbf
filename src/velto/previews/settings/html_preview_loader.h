#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace velto {

class HTMLPreviewView;

// The web-view plugin behind the settings' live previews. It is loaded the first time a view is asked for
// and stays for the rest of the process (a web engine cannot be unloaded), so a process that never shows a
// preview never maps the web engine. Copies share one plugin. Main thread only.
class HTMLPreviewLoader final {
public:
    explicit HTMLPreviewLoader(QString pluginPath = installedPath());

    // A new view, blank until it is handed a page; nothing when the plugin cannot be loaded, or may not be
    // in this process (the reason is logged the first time).
    HTMLPreviewView* makeView(QWidget* parent) const;
    // Readies the window of `inside` for views: from now on it is drawn through the graphics driver. Qt gives
    // a window a new native window when the first view appears in it, and a click on its way to the old one
    // is lost. Done before the window is first shown, there is no old one; done later, the switch
    // happens at once, before the page around the view is drawn, and not while the user clicks that page as
    // the view loads. Does nothing when the plugin is not installed or the driver makes no graphics context.
    void prepareWindow(QWidget* inside) const;

    // The plugin's file name.
    static QString fileName();
    // The plugin as the program's own libraries are found (base/program_data.h).
    static QString installedPath();

private:
    struct Plugin;
    std::shared_ptr<Plugin> plugin_;
};

} // namespace velto
