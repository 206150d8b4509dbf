/*
 * Runs "velto preview", for the most part with --html, on files in a private home and checks the
 * page on standard output apart from the timing and error lines on standard error. The tests go
 * from whole pages and their settings to the limits: a broken configuration, little address space,
 * pipes and endless devices, huge files and deep nesting. The last test compares the shared
 * libraries that the commands load, with the list command as the reference for what loading the
 * desktop looks like.
 */
#include "support/run_velto.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace velto {
namespace {

using test::runVelto;

TEST(PreviewCommand, PrintsThePageAndTheTimingApart) {
    test::TempHome home;
    home.write("docs/data.GeoJSON", R"({"type":"Point","coordinates":[1,2]})");
    // The option may stand before or after the file, and a path may start with ~ for the private
    // home. The mixed case of the extension must not keep the file from being taken as JSON.
    for (const QStringList& arguments : {QStringList{"preview", "--html", home.file("docs/data.GeoJSON")},
                                         QStringList{"preview", home.file("docs/data.GeoJSON"), "--html"},
                                         QStringList{"preview", "--html", "~/docs/data.GeoJSON"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const test::VeltoRun run = runVelto(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("<!DOCTYPE html>\n<html>\n"));
        EXPECT_TRUE(run.out.endsWith("\n</body>\n</html>"));
        EXPECT_TRUE(run.out.contains("<title>data.GeoJSON</title>"));
        // The text written above has 36 bytes. The 5 nodes are the object, the string "Point", the
        // array and its two numbers; keys are not counted.
        EXPECT_TRUE(
            run.out.contains("<span class=\"status-meta\">JSON \u2022 36 bytes \u2022 5 nodes</span>"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rendered in \\d+ ms\\n$"))
                        .match(QString::fromUtf8(run.err))
                        .hasMatch())
            << run.err.toStdString();
    }
}

TEST(PreviewCommand, UsesTheJsonSettingsOfTheConfiguration) {
    test::TempHome home;
    home.write(".config/velto/config.json", R"({"json":{"theme":"dracula","defaultExpandDepth":0}})");
    home.write("doc.json", "[1]");
    const test::VeltoRun run = runVelto({"preview", "--html", home.file("doc.json")});
    // The theme's name in the configuration decides both the color scheme and the background of
    // the page.
    EXPECT_TRUE(run.out.contains(":root { color-scheme: dark; --json-bg: #282a36;"));
    EXPECT_TRUE(run.out.contains("<div class=\"tree-root\" role=\"tree\" aria-label=\"doc.json\" data-depth=\"0\">"))
        << run.out.toStdString();
}

TEST(PreviewCommand, LeavesStandardOutputToThePageWhateverTheConfiguration) {
    test::TempHome home;
    home.write("doc.json", "[1]");
    const test::VeltoRun fresh = runVelto({"preview", "--html", home.file("doc.json")});
    EXPECT_TRUE(fresh.out.startsWith("<!DOCTYPE html>"));
    // A preview without a configuration works with the defaults and must not create the file.
    EXPECT_FALSE(QFile::exists(home.file(".config/velto/config.json")));

    // Broken elsewhere: the whole file counts as unusable, the page has the default theme, and standard error
    // says why.
    const QByteArray broken = R"({"json":{"theme":"dracula"},"keys":"wrong"})";
    home.write(".config/velto/config.json", broken);
    home.write("doc.md", "# x");
    // The path is escaped because its dots would otherwise match any character. The reason after
    // "keys: " is left open but has to stay on one line, and the anchors allow nothing besides the
    // error and the timing.
    const QRegularExpression reported(
        "^Config error in " + QRegularExpression::escape(home.file(".config/velto/config.json")) +
        ": keys: [^\\n]+\\. Using defaults; file left untouched\\.\\nRendered in \\d+ ms\\n$");
    for (const char* file : {"doc.json", "doc.md"}) {
        SCOPED_TRACE(file);
        const test::VeltoRun run = runVelto({"preview", "--html", home.file(file)});
        EXPECT_TRUE(run.out.startsWith("<!DOCTYPE html>"));
        EXPECT_TRUE(reported.match(QString::fromUtf8(run.err)).hasMatch()) << run.err.toStdString();
        if (QByteArray(file).endsWith(".json")) {
            // The file does ask for dracula, in a part that is valid by itself; the light colors
            // show that no part of a broken file is used.
            EXPECT_TRUE(run.out.contains(":root { color-scheme: light; --json-bg: #ffffff;"));
        }
    }
    // The user's broken file must survive byte for byte, so that it can still be repaired by hand.
    EXPECT_EQ(home.read(".config/velto/config.json"), broken);
}

TEST(PreviewCommand, PrintsTheMarkdownPageWithImagesAsFileUrls) {
    test::TempHome home;
    home.write(".config/velto/config.json", R"({"markdown":{"theme":"dracula","breaks":false}})");
    home.write("docs/Notes.MD", "# Notes\none\ntwo\n\n![dot](img/dot.png)\n");
    home.write("docs/img/dot.png", QByteArray::fromHex("89504e470d0a1a0a"));
    const test::VeltoRun run = runVelto({"preview", "--html", "~/docs/Notes.MD"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("<!DOCTYPE html>\n<html>\n<head>\n"));
    // The page's content policy has to allow file: as an image source, or a browser would block
    // the image that is linked by a file URL below.
    EXPECT_TRUE(run.out.contains("img-src cid: data: file:\">"));
    EXPECT_TRUE(run.out.contains("<title>Notes.MD</title>"));
    EXPECT_TRUE(run.out.contains(":root { color-scheme: dark; --bg: #282a36;"));
    // With "breaks" off, the line break between "one" and "two" stays a plain line break inside
    // the paragraph instead of becoming a <br>.
    EXPECT_TRUE(run.out.contains("<h1>Notes</h1>\n<p>one\ntwo</p>"));
    // The relative path is resolved against the folder of the document: img/dot.png in
    // docs/Notes.MD becomes docs/img/dot.png in the home.
    EXPECT_TRUE(
        run.out.contains("<img src=\"file://" + home.file("docs/img/dot.png").toUtf8() + "\" alt=\"dot\">"));
    EXPECT_TRUE(run.out.endsWith("\n</article>\n</body>\n</html>"));
    // No diagnostics of the JavaScript engine: the timing line alone.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rendered in \\d+ ms\\n$"))
                    .match(QString::fromUtf8(run.err))
                    .hasMatch())
        << run.err.toStdString();
}

// The JavaScript engine reserves gigabytes of address space as it starts, whatever the document. Under a
// limit on the address space or the data size the page is still rendered where the limit leaves room for
// that, and refused in one line where it does not; the engine never aborts the command.
TEST(PreviewCommand, RendersMarkdownUnderAMemoryLimitOrSaysWhyNot) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space as it starts, under any limit";
#endif
    test::TempHome home;
    home.write("notes.md", "# Notes\n\nSome *text*.\n");
    struct Case {
        const char* option;
        const char* kilobytes;
        bool renders;
    };
    // The limits are in units of 1024 bytes: 5242880 is 5 GB, above the 4.5 GB that the engine
    // needs, and 4194304 is 4 GB, below it. Both kinds of limit, -v for the address space and -d
    // for the data size, must give the same result.
    const Case cases[] = {
        {"-v", "5242880", true},
        {"-d", "5242880", true},
        {"-v", "4194304", false},
        {"-d", "4194304", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string("ulimit ") + test.option + " " + test.kilobytes);
        QProcess velto;
        // The shell limits itself and then becomes velto through exec, so the limit holds for
        // velto and the exit code is velto's own. If ulimit fails, velto is not started. The paths
        // are passed as $0 and $1, in quotes, so the shell does not split them at spaces.
        velto.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("ulimit %1 %2 && exec \"$0\" preview --html \"$1\"")
                         .arg(test.option, test.kilobytes),
                     QStringLiteral(VELTO_EXECUTABLE), home.file("notes.md")});
        ASSERT_TRUE(velto.waitForFinished(30000));
        // An abort would end the process by a signal, which QProcess reports as a crash and not as
        // a normal exit.
        ASSERT_EQ(velto.exitStatus(), QProcess::NormalExit);
        const QByteArray out = velto.readAllStandardOutput();
        if (test.renders) {
            EXPECT_EQ(velto.exitCode(), 0);
            EXPECT_TRUE(out.startsWith("<!DOCTYPE html>") && out.contains("Notes</h1>")) << out.toStdString();
        } else {
            EXPECT_EQ(velto.exitCode(), 1);
            // The refusal comes before the first byte of the page, so a reader of standard output
            // never gets half a page.
            EXPECT_EQ(out, QByteArray());
            EXPECT_EQ(
                velto.readAllStandardError(),
                "Cannot render " + home.file("notes.md").toUtf8() +
                    ": Markdown renderer failed: the JavaScript engine needs 4.5 GB of address space, more "
                    "than the limit of 4.0 GB leaves (ulimit -v, ulimit -d)\n");
        }
    }
}

TEST(PreviewCommand, ReadsNoMoreThanItShowsAndNeverWaits) {
    test::TempHome home;
    // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here.
    // A command that simply opened the file would hang.
    for (const char* name : {"pipe.json", "pipe.md"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(name)).constData(), 0600), 0);
    // The link has the name of a document but leads to a device that delivers zeros without end,
    // so reading up to the end would never finish.
    for (const char* name : {"zero.json", "zero.md"})
        ASSERT_TRUE(QFile::link("/dev/zero", home.file(name)));
    struct Case {
        const char* file;
        // The reason alone; the check below puts the file's name before it and expects the whole
        // on standard error.
        QByteArray out;
    };
    const Case cases[] = {
        {"pipe.json", "not a regular file"}, // a FIFO without a writer
        {"pipe.md", "not a regular file"},
        {"zero.json", "not a regular file"}, // endless
        {"zero.md", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const test::VeltoRun run = runVelto({"preview", "--html", home.file(c.file)});
        EXPECT_EQ(run.err, "Cannot read " + home.file(c.file).toUtf8() + ": " + c.out + "\n");
        EXPECT_EQ(run.exitCode, 1);
    }

    // Two gigabytes that take no room on disk: only the first 4 MB are read.
    {
        // The block closes the file before velto reads it. Growing it with resize adds a hole and
        // no data on file systems that support sparse files.
        QFile sparse(home.file("sparse.json"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        sparse.write("[");
        ASSERT_TRUE(sparse.resize(2'000'000'000));
    }
    const test::VeltoRun run = runVelto({"preview", "--html", home.file("sparse.json")});
    EXPECT_EQ(run.exitCode, 0);
    // Sizes are shown in decimal units here: 2,000,000,000 bytes are 2 GB.
    EXPECT_TRUE(run.out.contains("<div class=\"velto-notice\">Showing the first 4 MB of 2 GB.</div>"));
}

TEST(PreviewCommand, ShowsDeepNestingAsAnError) {
    test::TempHome home;
    // Four million opening brackets, none of them closed. The first 512 are accepted, and the
    // 513th, in column 513 of the only line, is one level too deep. A parser that recursed without
    // a limit could exhaust the stack on such input.
    home.write("deep.json", QByteArray(4 * 1024 * 1024, '['));
    const test::VeltoRun run = runVelto({"preview", "--html", home.file("deep.json")});
    // A document with an error in it is still a successful preview: the page itself shows the
    // error.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("Nesting deeper than 512 levels around line 1, column 513."));
    EXPECT_TRUE(run.out.contains("<span class=\"status-meta\">Syntax Error at line 1, column 513</span>"));
}

// A failure is one line on standard error that names the file and why, whatever the kind and however the
// file is to be shown: standard output stays for the page (or the window's notices).
TEST(PreviewCommand, ReportsWhatItCannotDo) {
    test::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath("files"));
    ASSERT_TRUE(QDir(home.path()).mkpath("folder.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("pipe.md")).constData(), 0600), 0);
    const QByteArray missing = ": No such file or directory\n";
    const QByteArray notRegular = ": not a regular file\n";
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray out;
        // Failures to read a file go here with exit code 1, while the usage text goes to standard
        // output with exit code 2.
        QByteArray err;
        int exitCode;
    };
    // Messages name the resolved path and not the argument as typed: "~/missing.md" appears with
    // the full path of the home, and "files/" loses its final slash. The folder named as Markdown
    // and the FIFO show that a fitting extension does not replace the check for a regular file.
    const Case cases[] = {
        {"missing JSON",
         {"preview", "--html", home.file("missing.json")},
         "",
         "Cannot read " + home.file("missing.json").toUtf8() + missing,
         1},
        {"missing JSON in a window",
         {"preview", home.file("missing.json")},
         "",
         "Cannot read " + home.file("missing.json").toUtf8() + missing,
         1},
        {"missing Markdown",
         {"preview", "--html", "~/missing.md"},
         "",
         "Cannot read " + home.file("missing.md").toUtf8() + missing,
         1},
        {"a folder",
         {"preview", "--html", home.file("files/")},
         "",
         "Cannot read " + home.file("files").toUtf8() + notRegular,
         1},
        {"a folder in a window",
         {"preview", home.file("files/")},
         "",
         "Cannot read " + home.file("files").toUtf8() + notRegular,
         1},
        {"a folder named as Markdown",
         {"preview", "--html", home.file("folder.md")},
         "",
         "Cannot read " + home.file("folder.md").toUtf8() + notRegular,
         1},
        {"a FIFO in a window",
         {"preview", home.file("pipe.md")},
         "",
         "Cannot read " + home.file("pipe.md").toUtf8() + notRegular,
         1},
        {"no file", {"preview", "--html"}, "Usage: velto preview [--html] <markdown or json file>\n", "", 2},
        {"no arguments", {"preview"}, "Usage: velto preview [--html] <markdown or json file>\n", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::VeltoRun run = runVelto(c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

TEST(PreviewCommand, PrintsPagesWithoutLoadingTheDesktop) {
    test::TempHome home;
    home.write("doc.json", "[1]");
    home.write("doc.md", "# Title\n");
    const QStringList json = test::loadedLibraries({"preview", "--html", home.file("doc.json")});
    const QStringList markdown = test::loadedLibraries({"preview", "--html", home.file("doc.md")});
    // A command that needs the desktop loads the desktop's libraries, and the trace sees it; the JavaScript
    // engine it leaves to the libraries that render Markdown, the audio server's client to the audio library.
    const QStringList desktop = test::loadedLibraries({"list"});
    // Looks for a part of the path, so the folder and a version after the name do not matter. That
    // is why the JavaScript engine can be given without its ending.
    const auto loads = [](const QStringList& libraries, const char* library) {
        return std::any_of(libraries.begin(), libraries.end(),
                           [&](const QString& path) { return path.contains(QLatin1String(library)); });
    };
    // The flag says whether the list command must load the library. The true entries prove that
    // the trace would notice such a library, without which the absence from the JSON run would
    // mean little.
    for (const auto& [library, byTheDesktop] :
         {std::pair{"libvelto_desktop_commands.so", true}, std::pair{"libQt6Gui.so", true},
          std::pair{"libQt6Widgets.so", true}, std::pair{"libX11.so", true}, std::pair{"libpulse.so", false},
          std::pair{"libjavascriptcoregtk", false}}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(loads(json, library)) << json.join(' ').toStdString();
        EXPECT_EQ(loads(desktop, library), byTheDesktop) << desktop.join(' ').toStdString();
    }
    // The Markdown page loads the engine, and only with its own library.
    for (const char* library :
         {"libvelto_desktop_commands.so", "libQt6Gui.so", "libQt6Widgets.so", "libX11.so", "libpulse.so"}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(loads(markdown, library)) << markdown.join(' ').toStdString();
    }
    // The counterpart of the checks above: the Markdown run must show its page library and the
    // engine, so an empty trace cannot pass.
    EXPECT_TRUE(loads(markdown, "libvelto_markdown_page.so") && loads(markdown, "libjavascriptcoregtk"))
        << markdown.join(' ').toStdString();
    // A JSON page must not pay for the Markdown renderer.
    EXPECT_FALSE(loads(json, "libvelto_markdown_page.so"));
}

} // namespace
} // namespace velto
