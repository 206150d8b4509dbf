#pragma once

#include "velto/previews/settings/html_preview_loader.h"
#include "velto/previews/settings/html_preview_maker.h"
#include "velto/settings/views/settings_view_fixture.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>

#include <unistd.h>

namespace velto {

// The live previews in process, through the built plugin, as the settings load it.
class PreviewSettingsTest : public SettingsViewTest {
protected:
    static constexpr int waitMs = 60000;

    // The value of a script run in the page of `view`.
    static QVariant evaluate(QWebEngineView* view, const QString& script) {
        std::optional<QVariant> result;
        view->page()->runJavaScript(script, [&result](const QVariant& value) { result = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, waitMs)) << script.toStdString();
        return result.value_or(QVariant());
    }

    HTMLPreviewLoader previews{QStringLiteral(VELTO_HTML_PREVIEW_PLUGIN)};
};

// QtWebEngine in a plugin takes shared graphics contexts only when they were asked for before the
// application object exists, which the test entry creates; its sandbox refuses to run as root.
inline const bool webEnginePrepared = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

} // namespace velto
