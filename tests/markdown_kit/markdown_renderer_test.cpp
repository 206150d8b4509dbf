/*
 * Drives the renderer and the folder lookup with tiny scripts written into temporary folders, so a
 * test decides exactly what the JavaScript side does. AssetFolder writes the files, rendererFor
 * creates a renderer from them, and readyRenderer unwraps it or records a failure. Results are
 * then flattened to a string, html or error message, that a single EXPECT_EQ can compare. Several
 * tests call one renderer more than once: script variables live on between renders, so the order
 * of those calls matters.
 */
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_renderer.h"

#include "markdown_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace velto {
namespace {

// A resource folder holding the given files; the four libraries are empty scripts unless replaced.
using Files = std::map<QString, QByteArray>;

// QTemporaryDir deletes the folder with this object, so what assets() and path() return points to
// something only while the AssetFolder is alive.
class AssetFolder final {
public:
    explicit AssetFolder(Files files, bool withLibraries = true) {
        if (withLibraries) {
            // try_emplace leaves a name already in the map alone, so a test's own text or its
            // "<absent>" mark wins over the empty default.
            for (const char* name : MarkdownAssets::scripts)
                files.try_emplace(QString::fromUtf8(name), QByteArray());
        }
        for (const auto& [name, bytes] : files) {
            // The mark means the file is not written at all, which is how a test takes away a
            // library that the loop above would otherwise add. An empty byte array still makes an
            // empty file.
            if (bytes == "<absent>")
                continue;
            QFile file(dir_.filePath(name));
            // EXPECT and not ASSERT, because ASSERT returns from the function and does not compile
            // in a constructor.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }

    MarkdownAssets assets() const { return {dir_.path()}; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The stub folder is deleted when this function returns. Tests that render afterwards therefore
// rely on create() having read the scripts by then.
MarkdownResult<std::unique_ptr<MarkdownRenderer>>
rendererFor(const QByteArray& renderJs,
            std::chrono::milliseconds timeLimit = MarkdownRenderer::defaultTimeLimit) {
    const AssetFolder stub(Files{{"render.js", renderJs}});
    return MarkdownRenderer::create(stub.assets(), timeLimit);
}

// ADD_FAILURE records the error but does not stop the calling test, which gets null and has to
// check for it before rendering.
std::unique_ptr<MarkdownRenderer>
readyRenderer(const QByteArray& renderJs,
              std::chrono::milliseconds timeLimit = MarkdownRenderer::defaultTimeLimit) {
    auto created = rendererFor(renderJs, timeLimit);
    if (auto* error = std::get_if<MarkdownError>(&created)) {
        ADD_FAILURE() << error->description().toStdString();
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<MarkdownRenderer>>(created));
}

using test::markdownErrorOf;

// An error becomes text starting with "<error> ", so a failed render shows its message in the
// comparison instead of throwing from std::get.
QString htmlOf(const MarkdownResult<QString>& result) {
    const auto* html = std::get_if<QString>(&result);
    return html ? *html : QStringLiteral("<error> ") + markdownErrorOf(result);
}

// The search asks only for render.js and takes the folders in order. Of the four, the first does
// not exist and the second lacks render.js, so the third wins although only the fourth is
// complete. Its missing libraries come to light later, in create().
TEST(MarkdownAssets, ChoosesTheFirstFolderThatHoldsTheGlueScript) {
    const AssetFolder librariesOnly(Files{{"render.js", "<absent>"}});
    const AssetFolder glueOnly(Files{{"render.js", ""}}, false);
    const AssetFolder complete(Files{{"render.js", ""}});

    const auto found =
        MarkdownAssets::locate({"/nonexistent", librariesOnly.path(), glueOnly.path(), complete.path()});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->directory, glueOnly.path());
    EXPECT_EQ(markdownErrorOf(MarkdownRenderer::create(*found)),
              "Markdown asset markdown-it.min.js is missing");
    EXPECT_FALSE(MarkdownAssets::locate({librariesOnly.path()}));
}

// Runs on the folder the build made, not on a stub. Since locate() settles for render.js alone,
// the files are checked one by one, and the failure names a script that was not copied.
TEST(MarkdownAssets, TheBuildFindsACompleteFolder) {
    const auto found = MarkdownAssets::locate();
    ASSERT_TRUE(found);
    for (const char* name : MarkdownAssets::scripts)
        EXPECT_TRUE(QFileInfo::exists(found->filePath(QString::fromUtf8(name)))) << name;
    EXPECT_TRUE(QFileInfo::exists(found->filePath("base.css")));
}

// In each case create() itself must fail, before any render. A failure inside a script is reported
// with that script's file name in front, so a broken library can be told from a broken render.js.
TEST(MarkdownRenderer, ReportsEveryFailureOfItsScripts) {
    // Used where a library is at fault, so that render.js cannot be the cause of the failure.
    const QByteArray workingRender = "var VeltoMarkdown = { render: function (t) { return t; } };";
    struct Case {
        const char* name;
        Files files;
        const char* message;
    };
    // The byte 0xFF never occurs in UTF-8, and such a file is reported like a missing one.
    // Object.create(null) has no toString, so turning it into text throws again and the message
    // falls back to "unknown error". A script that only sets __veltoException, without throwing,
    // still counts as failed.
    const Case cases[] = {
        {"a library is missing",
         {{"highlight.min.js", "<absent>"}, {"render.js", workingRender}},
         "Markdown asset highlight.min.js is missing"},
        {"a library is not UTF-8",
         {{"markdown-it-task-lists.min.js", "var a = '\xff';"}, {"render.js", workingRender}},
         "Markdown asset markdown-it-task-lists.min.js is missing"},
        {"a library throws",
         {{"markdown-it-footnote.min.js", "throw new TypeError('boom');"}, {"render.js", workingRender}},
         "Markdown renderer failed: markdown-it-footnote.min.js: TypeError: boom"},
        {"a library has a syntax error",
         {{"markdown-it.min.js", "var = ;"}, {"render.js", workingRender}},
         // The engine's own wording follows after the error's name.
         "Markdown renderer failed: markdown-it.min.js: SyntaxError: *"},
        {"a thrown value without a string form",
         {{"render.js", "throw Object.create(null);"}},
         "Markdown renderer failed: render.js: unknown error"},
        {"a script sets the exception variable itself",
         {{"render.js", "__veltoException = 'from the script';"}},
         "Markdown renderer failed: render.js: from the script"},
        {"no entry point",
         {{"render.js", ""}},
         "Markdown renderer failed: render.js did not define VeltoMarkdown.render"},
        {"entry point without render",
         {{"render.js", "var VeltoMarkdown = {};"}},
         "Markdown renderer failed: render.js did not define VeltoMarkdown.render"},
        {"render is a number",
         {{"render.js", "var VeltoMarkdown = { render: 5 };"}},
         "Markdown renderer failed: render.js did not define VeltoMarkdown.render"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AssetFolder stub(c.files);
        const QString message = markdownErrorOf(MarkdownRenderer::create(stub.assets()));
        const QString expected = QString::fromUtf8(c.message);
        // A trailing star asks for a prefix match: the star is cut off and the message only has to
        // start with the rest.
        if (expected.endsWith('*'))
            EXPECT_TRUE(message.startsWith(expected.chopped(1))) << message.toStdString();
        else
            EXPECT_EQ(message, expected);
    }
}

// A throw may cost only the call it happens in, so failing and working texts alternate on one
// renderer. An Error is reported as its name and message, a thrown string as it stands, and
// neither carries a file name as load failures do. Setting __veltoException to null is no failure,
// and the returned value still arrives.
TEST(MarkdownRenderer, ARenderThatThrowsLeavesTheRendererUsable) {
    auto renderer = readyRenderer(R"(
        var VeltoMarkdown = { render: function (text) {
            if (text === "bad") throw new RangeError("nope");
            if (text === "plain") throw "plain text";
            if (text === "set") { __veltoException = null; return "fine"; }
            return "<p>" + text + "</p>";
        } };)");
    ASSERT_TRUE(renderer);
    EXPECT_EQ(markdownErrorOf(renderer->render("bad", false)), "Markdown renderer failed: RangeError: nope");
    EXPECT_EQ(htmlOf(renderer->render("ok", false)), "<p>ok</p>");
    EXPECT_EQ(markdownErrorOf(renderer->render("plain", false)), "Markdown renderer failed: plain text");
    EXPECT_EQ(htmlOf(renderer->render("set", false)), "fine");
}

TEST(MarkdownRenderer, StopsAScriptAtTheTimeLimitAndStaysUsable) {
    using namespace std::chrono_literals;
    auto renderer = readyRenderer(R"(
        var VeltoMarkdown = { render: function (text) {
            if (text === "forever") for (;;) {}
            if (text === "caught") { try { for (;;) {} } catch (e) { return "caught"; } }
            return "<p>" + text + "</p>";
        } };)",
                                  200ms);
    ASSERT_TRUE(renderer);
    // The message gives the limit in seconds, so 200 ms reads as 0.2.
    const QString stopped = "Markdown renderer stopped: the document took longer than 0.2 seconds to render";
    EXPECT_EQ(markdownErrorOf(renderer->render("forever", false)), stopped);
    EXPECT_EQ(htmlOf(renderer->render("ok", false)), "<p>ok</p>");
    // A script cannot catch being stopped.
    EXPECT_EQ(markdownErrorOf(renderer->render("caught", false)), stopped);
    EXPECT_EQ(htmlOf(renderer->render("again", false)), "<p>again</p>");

    // The limit covers loading too: a loop at the top level of render.js makes create() fail with
    // the same message.
    EXPECT_EQ(markdownErrorOf(rendererFor("for (;;) {}", 200ms)), stopped);
}

// On a busy machine the engine's thread gets little of the processor: the limit holds on the clock all the
// same. The render runs at the lowest priority on one processor beside a thread that never rests there, and
// is stopped once the limit has passed on the clock, long before it has used that much processor time.
TEST(MarkdownRenderer, TheTimeLimitHoldsOnTheClockOnABusyMachine) {
    using namespace std::chrono_literals;
    auto renderer = readyRenderer("var VeltoMarkdown = { render: function () { for (;;) {} } };", 300ms);
    ASSERT_TRUE(renderer);
    // Holds just the processor this thread is on now. Both threads below pin themselves to it and
    // so have to share it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    std::atomic<bool> rendered = false;
    std::thread busy([&] {
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
        while (!rendered) {
        }
    });
    // ASSERT inside a thread's lambda leaves only that lambda. If the pinning or the priority call
    // fails, this stays an empty string and not an error, and the message check below fails.
    MarkdownResult<QString> result = QString();
    std::chrono::nanoseconds used{};
    std::thread render([&] {
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
        // On Linux the nice value belongs to a thread, so passing the thread id lowers this thread
        // alone. 19 is the weakest value.
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19), 0);
        result = renderer->render("x", false);
        // This clock counts the processor time of the calling thread, so it has to be read here
        // and not after the join.
        timespec processor{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processor);
        used = std::chrono::seconds(processor.tv_sec) + std::chrono::nanoseconds(processor.tv_nsec);
    });
    // The order matters: the busy thread must keep the processor occupied until the render has
    // ended, and it stops only once the flag is set, so joining it first would wait forever.
    render.join();
    rendered = true;
    busy.join();
    EXPECT_EQ(markdownErrorOf(result),
              "Markdown renderer stopped: the document took longer than 0.3 seconds to render");
    // A limit counted in processor time would have let the loop use about 300 ms.
    EXPECT_LT(used, 150ms);
}

// A missing return is no error: the value is turned into text as JavaScript does it, giving
// "undefined", and 42 gives "42".
TEST(MarkdownRenderer, ReturnsTheStringFormOfTheResult) {
    EXPECT_EQ(htmlOf(readyRenderer("var VeltoMarkdown = { render: function () {} };")->render("x", false)),
              "undefined");
    EXPECT_EQ(
        htmlOf(
            readyRenderer("var VeltoMarkdown = { render: function () { return 42; } };")->render("", true)),
        "42");
}

TEST(MarkdownRenderer, CallsTheEntryPointWithTextResolverAndOptions) {
    // The script packs what it sees into eleven fields joined by "|": three checks of the global
    // object, the text as JSON, the resolver's type, three resolver results, the options, the call
    // count and the script's URL.
    auto renderer = readyRenderer(R"(
        var calls = 0;
        var VeltoMarkdown = { render: function (text, resolveImage, options) {
            calls++;
            return [typeof this === "object" && this === globalThis, window === globalThis, self === globalThis,
                    JSON.stringify(text), typeof resolveImage, resolveImage("a b.png"), resolveImage(42),
                    resolveImage(), JSON.stringify(options), calls,
                    new Error("where").sourceURL].join("|");
        } };)");
    ASSERT_TRUE(renderer);
    const auto upper = [](const QString& source) { return source.toUpper(); };
    // The resolver gets its argument as text, so 42 arrives as "42" and a missing argument as
    // "undefined", here in capitals. The zero character reaches the script unchanged, and
    // JSON.stringify spells it out.
    EXPECT_EQ(htmlOf(renderer->render(QStringLiteral("é\u0000x"), true, upper)),
              QStringLiteral("true|true|true|\"é\\u0000x\"|function|A B.PNG|42|UNDEFINED|{\"breaks\":true}|1|"
                             "velto://render.js"));
    // Fields count from 0, so 5 to 9 are the resolver results, the options and the call count.
    // Without a resolver a source comes back as it was, and the count is 2 because the script's
    // variables survive the first render.
    EXPECT_EQ(htmlOf(renderer->render("", false)).section('|', 5, 9),
              "a b.png|42|undefined|{\"breaks\":false}|2");
}

TEST(MarkdownRenderer, TakesAndGivesUtf8) {
    // The text as the script sees it (its length in UTF-16 units, then the text) and back out, in ASCII
    // alone, with Latin-1, beyond it and beyond the basic plane; a zero byte comes as U+FFFD, as markdown-it
    // makes it.
    auto renderer = readyRenderer(R"(
        var VeltoMarkdown = { render: function (text, resolveImage) {
            return text.length + "|" + text + "|" + resolveImage(text);
        } };)");
    ASSERT_TRUE(renderer);
    const auto same = [](const QString& source) { return source; };
    // Lengths are in UTF-16 units: the dash, the space and the emoji make 1 + 1 + 2 = 4. The zero
    // byte needs the explicit size 3, or the array would end at it. The literals are split before
    // "b" because a hex escape would take it in as another digit.
    const struct {
        const char* name;
        QByteArray text;
        QByteArray body;
    } cases[] = {
        {"ascii", "plain *text*", "12|plain *text*|plain *text*"},
        {"latin-1", "caf\xC3\xA9", "4|caf\xC3\xA9|caf\xC3\xA9"},
        {"wide and astral", "\xE2\x80\x94 \xF0\x9F\x98\x80",
         "4|\xE2\x80\x94 \xF0\x9F\x98\x80|\xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"zero byte", QByteArray("a\0b", 3),
         "3|a\xEF\xBF\xBD"
         "b|a\xEF\xBF\xBD"
         "b"},
        {"empty", "", "0||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = renderer->renderUtf8(c.text, true, same);
        ASSERT_TRUE(std::holds_alternative<QByteArray>(body)) << markdownErrorOf(body).toStdString();
        EXPECT_EQ(std::get<QByteArray>(body), c.body);
    }
}

// The lambda given to the first render is a temporary, destroyed at the end of that statement.
// When the script calls the kept resolver during the second render, it gets its argument back
// unchanged and not "resolved".
TEST(MarkdownRenderer, AResolverKeptByTheScriptOutlivesItsCallHarmlessly) {
    auto renderer = readyRenderer(R"(
        var kept = null;
        var VeltoMarkdown = { render: function (text, resolveImage) {
            if (kept) return kept("later");
            kept = resolveImage;
            return resolveImage("now");
        } };)");
    ASSERT_TRUE(renderer);
    EXPECT_EQ(htmlOf(renderer->render("", false, [](const QString&) { return QStringLiteral("resolved"); })),
              "resolved");
    EXPECT_EQ(htmlOf(renderer->render("", false)), "later");
}

} // namespace
} // namespace velto
