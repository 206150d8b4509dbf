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

    // The plugin's file name.
    static QString fileName();
    // The plugin as the program's own libraries are found (base/program_data.h).
    static QString installedPath();

private:
    struct Plugin;
    std::shared_ptr<Plugin> plugin_;
};

} // namespace velto
