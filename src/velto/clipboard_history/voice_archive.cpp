/*
 * Adds a transcript under a heading with its time to a Markdown file, one file a month, in a
 * VoiceArchive folder. It reports no failure to the caller.
 */
#include "velto/clipboard_history/history_store.h"
#include "velto/clipboard_history/private_files.h"

#include <QFile>

namespace velto {

void HistoryStore::appendVoiceArchive(const QString& transcript, const QDateTime& date,
                                      const QString& directory) {
    const QString folder = directory + QStringLiteral("/VoiceArchive");
    // A returned value is the error, so this leaves when the folder could not be made.
    if (makePrivateFolder(folder))
        return;
    const QDateTime local = date.toLocalTime();
    // Local time picks the month: 23:30 UTC on the last of January falls into February's file at
    // UTC+2.
    const QString path = folder + QLatin1Char('/') + local.toString(u"yyyy-MM") + QStringLiteral(".md");
    const QByteArray block = (QStringLiteral("### ") + local.toString(u"yyyy-MM-dd HH:mm:ss") +
                              QLatin1Char('\n') + transcript + QStringLiteral("\n\n"))
                                 .toUtf8();
    QFile archive(path);
    // The first block goes through writePrivateFile, so the file starts with mode 0600; appending
    // keeps those bits.
    if (!archive.exists()) {
        writePrivateFile(path, block);
        return;
    }
    if (archive.open(QIODevice::WriteOnly | QIODevice::Append))
        archive.write(block);
}

} // namespace velto
