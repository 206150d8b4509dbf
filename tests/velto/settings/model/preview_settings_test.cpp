/*
 * Drives the settings model through edits of its preview settings and checks the page it shows,
 * what reaches the disk and the daemon, and the delayed look at the registered previewers.
 * refreshMarkdown comes first where a page is expected, and later edits then update that page. The
 * expected bodies come from a second renderer over the same asset folder, so they have to be made
 * while its files are still there. Time passes only when a test advances the fake scheduler.
 */
#include "velto/settings/model/settings_model_fixture.h"

#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_sample.h"

#include <QDir>
#include <QFile>

#include <array>

namespace velto {
namespace {

using namespace std::chrono_literals;

// A copy of the kit's resource folder in the test's home, which the test can take files away from.
class PreviewSettingsTest : public SettingsModelTest {
protected:
    // The folder is made before the loop because QFile::copy does not create missing folders. The
    // path is ready here, since members are initialised before the constructor body runs.
    PreviewSettingsTest() {
        const std::optional<MarkdownAssets> kit = MarkdownAssets::locate();
        EXPECT_TRUE(kit);
        const QDir source(kit ? kit->directory : QString());
        QDir().mkpath(copy);
        for (const QString& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), QDir(copy).filePath(name));
        fakes.markdownAssets = MarkdownAssets{copy};
    }

    // The sample's body as a renderer of its own renders it.
    QString sampleBody(bool breaks) {
        auto renderer = MarkdownRenderer::create(*fakes.markdownAssets);
        // The EXPECT only records a failure. If creation gave an error instead, the std::get below
        // throws and ends the test.
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<MarkdownRenderer>>(renderer));
        auto body = std::get<std::unique_ptr<MarkdownRenderer>>(renderer)->render(MarkdownSample::text, breaks);
        EXPECT_TRUE(std::holds_alternative<QString>(body));
        return std::get<QString>(body);
    }

    // Built from home, a member of the base class, which therefore exists before this one.
    const QString copy = home.file("markdown-assets");
};

TEST_F(PreviewSettingsTest, TheSampleIsRenderedWithTheSettingsByOneRendererAcrossEdits) {
    SettingsModel& settings = makeModel();
    settings.refreshMarkdown();
    EXPECT_TRUE(settings.markdownPreviewHTML().contains("<article")) << settings.markdownPreviewHTML().toStdString();
    EXPECT_TRUE(settings.markdownPreviewHTML().contains("<title>Preview</title>"));

    // The kept renderer needs its scripts no more.
    for (const char* script : MarkdownAssets::scripts)
        QFile::remove(QDir(copy).filePath(QString::fromLatin1(script)));
    // A renderer made anew from the folder would now lack its scripts, so a page that still has
    // the sample in it shows that the first renderer was kept.
    settings.edit([](Config& config) { config.markdown.fontSize = 19; });
    EXPECT_TRUE(settings.markdownPreviewHTML().contains("19px")) << settings.markdownPreviewHTML().toStdString();
    EXPECT_EQ(onDisk().markdown.fontSize, 19);
    EXPECT_TRUE(settings.markdownPreviewHTML().contains("Release notes</h1>"));
    // Changing the line breaks changes the body itself and not just the style around it, so this
    // edit needs the kept renderer to work without the files.
    settings.edit([](Config& config) { config.markdown.breaks = !config.markdown.breaks; });
    EXPECT_TRUE(settings.markdownPreviewHTML().contains("Release notes</h1>"))
        << settings.markdownPreviewHTML().toStdString();
}

// The sample's body is rendered while the file is written: the daemon still hears of the edit after the save,
// the observers after the daemon, and the page has the body of the setting the edit left.
TEST_F(PreviewSettingsTest, LineBreakEditsInARowAreSavedThenSentThenShownInOrder) {
    // Indexed by the setting: false picks element 0 and true picks element 1, which is how
    // bodies[breaks] is read in the loop.
    const std::array<QString, 2> bodies = {sampleBody(false), sampleBody(true)};
    SettingsModel& settings = makeModel();
    settings.refreshMarkdown();
    const bool before = settings.config().markdown.breaks;
    QStringList heard;
    QObject::connect(&settings, &SettingsModel::changed, [&](SettingsProperty property) {
        // The number of updates is taken at the moment of the notice, so a notice that came before
        // the sending would carry a count one lower.
        heard << QStringLiteral("%1 after %2 sent").arg(rawName(property)).arg(fakes.daemon.updates.size());
    });

    for (int edit = 1; edit <= 2; ++edit) {
        SCOPED_TRACE(edit);
        // Edit 1 leaves the opposite of the starting value and edit 2 brings it back, which is why
        // the file is expected to hold the starting value at the end.
        const bool breaks = edit % 2 ? !before : before;
        // With a size too, so that every edit shows on the page (the sample may read the same either way).
        settings.edit([](Config& config) {
            config.markdown.breaks = !config.markdown.breaks;
            ++config.markdown.fontSize;
        });
        // Stops the test here if nothing was sent, because back() on an empty list is undefined.
        ASSERT_EQ(fakes.daemon.updates.size(), size_t(edit));
        EXPECT_EQ(fakes.daemon.updates.back().config.markdown.breaks, breaks);
        // This is the file as it stood when the update arrived, so it shows that the save came
        // before the sending.
        EXPECT_EQ(fakes.daemon.updates.back().onDisk.config.markdown.breaks, breaks);
        EXPECT_TRUE(settings.markdownPreviewHTML().contains(bodies[breaks]));
    }
    EXPECT_EQ(heard.join(", "), "config after 1 sent, markdownPreviewHTML after 1 sent, config after 2 sent, "
                                "markdownPreviewHTML after 2 sent");
    EXPECT_EQ(onDisk().markdown.breaks, before);
    EXPECT_FALSE(settings.configSaveError());
}

TEST_F(PreviewSettingsTest, ALineBreakEditWhoseSaveFailsIsStillSentAndShown) {
    // The model starts from the default for line breaks, so its single flip below must give the
    // body for the opposite value.
    const QString flipped = sampleBody(!Config().markdown.breaks);
    SettingsModel& settings = makeModel();
    settings.refreshMarkdown();
    makeSavesFail();

    settings.edit([](Config& config) { config.markdown.breaks = !config.markdown.breaks; });

    EXPECT_TRUE(settings.configSaveError());
    EXPECT_EQ(fakes.errorLines.size(), 1);
    ASSERT_EQ(fakes.daemon.updates.size(), 1u);
    // The daemon gets the edit although the disk does not have it, so the running configuration
    // and the window agree after a failed save.
    EXPECT_EQ(fakes.daemon.updates[0].config, settings.config());
    EXPECT_NE(settings.config().markdown.breaks, Config().markdown.breaks);
    EXPECT_TRUE(settings.markdownPreviewHTML().contains(flipped));
}

TEST_F(PreviewSettingsTest, AMissingAssetShowsItsErrorAndNoFolderShowsNothing) {
    // Taken away before refreshMarkdown, so the renderer cannot be set up and the page carries the
    // reason instead of the sample.
    QFile::remove(QDir(copy).filePath("base.css"));
    SettingsModel& settings = makeModel();
    settings.refreshMarkdown();
    EXPECT_EQ(settings.markdownPreviewHTML(), "<pre>Markdown asset base.css is missing</pre>");

    fakes.markdownAssets.reset();
    // makeModel replaces the model the fixture owns, so the reference named settings is dead from
    // here on.
    SettingsModel& without = makeModel();
    without.edit([](Config& config) { config.markdown.breaks = !config.markdown.breaks; });
    EXPECT_TRUE(without.markdownPreviewHTML().isEmpty());
}

TEST_F(PreviewSettingsTest, EachFlipOfTheSwitchLooksAtTheRegistrationHalfASecondLater) {
    SettingsModel& settings = makeModel();
    settings.edit([](Config& config) { config.markdown.enabled = true; });
    settings.edit([](Config& config) { config.markdown.enabled = true; });
    // The looks run on the fake clock: nothing has happened at 499 ms, and the next millisecond
    // reaches the 500 ms at which the look is due. The second edit repeated the same value, and
    // one entry is all that is expected.
    fakes.scheduler.advance(499ms);
    EXPECT_TRUE(fakes.previewers.registered.empty());
    fakes.scheduler.advance(1ms);
    EXPECT_EQ(fakes.previewers.registered, std::vector<QString>{"com.korvane.velto.markdown"});

    settings.edit([](Config& config) { config.json.enabled = true; });
    settings.edit([](Config& config) { config.json.enabled = false; });
    // On and off again are two flips, and each has its own look waiting; they are not merged into
    // one.
    EXPECT_EQ(fakes.scheduler.pendingCount(), 2u);
    // Destroys the model while both looks are pending. The time then runs out without another
    // registration, so the list keeps its one entry from before.
    model.reset();
    fakes.scheduler.advance(500ms);
    EXPECT_EQ(fakes.previewers.registered.size(), 1u);
}

TEST_F(PreviewSettingsTest, TheJsonSampleIsPlainJsonUnderItsTitle) {
    SettingsModel& settings = makeModel();
    settings.edit([](Config& config) { config.json.defaultExpandDepth = 3; });
    EXPECT_TRUE(settings.jsonPreviewHTML().contains("sample.json"));
    EXPECT_EQ(onDisk().json.defaultExpandDepth, 3);
}

TEST_F(PreviewSettingsTest, OpeningTheStylesheetFolderCreatesIt) {
    SettingsModel& settings = makeModel();
    settings.openStylesheetsFolder();
    // The fixture writes only the configuration file, so the markdown folder below it has to come
    // from the call above.
    EXPECT_TRUE(QFileInfo(home.file(".config/velto/markdown")).isDir());
    EXPECT_EQ(fakes.openedFolders, QStringList{home.file(".config/velto/markdown")});
}

} // namespace
} // namespace velto
