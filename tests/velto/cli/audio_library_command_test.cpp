// The commands that read audio files, run from a copy of the program in a folder of its own whose audio
// library is missing or is no library file: they end at once with one line that names where they looked.
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velto {
namespace {

constexpr int waitMs = 30000;

TEST(AudioLibraryCommand, NoLibraryFileSaysWhereItLookedAndNothingWaits) {
    test::TempHome home;
    home.write(".config/velto/credentials.json", R"({"elevenlabs":"test-key"})");
    home.write("speech.wav", "RIFF");
    const QString bin = home.file("prefix/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + "/velto";
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTO_EXECUTABLE), program));
    // The commands themselves live in the desktop library beside the program.
    const QString built = QFileInfo(QStringLiteral(VELTO_EXECUTABLE)).path();
    ASSERT_TRUE(QFile::link(built + "/libvelto_desktop_commands.so", bin + "/libvelto_desktop_commands.so"));
    const QString library = bin + "/libvelto_audio.so";
    const QString file = home.file("speech.wav");

    struct Case {
        const char* name;
        bool fifo;
        QStringList arguments;
        QString out;
    };
    const QString cannotLoad = "Velto cannot load its audio library: ";
    const QString noRegularFile = cannotLoad + library + ": not a regular file\n";
    const QString inNeither =
        cannotLoad + "libvelto_audio.so is in neither " + bin + " nor " + home.file("prefix/lib/");
    const Case cases[] = {
        {"transcribe, a FIFO",
         true,
         {"transcribe", file},
         "== " + file + "\nCannot read " + file + ": " + noRegularFile},
        {"test-voice, a FIFO",
         true,
         {"test-voice", file},
         "Processing audio file: " + file + "\nCannot read audio file: " + noRegularFile},
        {"transcribe, no library",
         false,
         {"transcribe", file},
         "== " + file + "\nCannot read " + file + ": " + inNeither},
        {"test-voice, no library",
         false,
         {"test-voice", file},
         "Processing audio file: " + file + "\nCannot read audio file: " + inNeither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(library).constData(), 0600), 0);
        }
        QProcess velto;
        velto.start(program, c.arguments);
        const bool finished = velto.waitForFinished(waitMs);
        EXPECT_TRUE(finished) << "the command waits on its audio library";
        if (!finished) {
            velto.kill();
            velto.waitForFinished(waitMs);
        }
        const QString out = QString::fromUtf8(velto.readAllStandardOutput());
        if (c.fifo) {
            EXPECT_EQ(out, c.out);
        } else {
            // The private library folder of the installation: "lib/<multiarch triplet>/velto" on Debian.
            EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
            EXPECT_TRUE(out.endsWith("/velto\n")) << out.toStdString();
        }
        EXPECT_EQ(velto.exitCode(), 1);
        QFile::remove(library);
    }
}

} // namespace
} // namespace velto
