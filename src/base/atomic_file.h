#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace velto {

// How an atomic replace treats the file it replaces.
struct AtomicWriteOptions {
    // Permission bits of the new file; the temporary file has them from its creation, so a secret is never
    // readable by others, not even for a moment.
    mode_t mode = 0644;
    // When the destination is a symbolic link, replace the file it points to and keep the link. Otherwise
    // the link itself is replaced by a regular file and its target is left alone.
    bool keepSymbolicLink = false;
    // When the file to be replaced exists, the new one takes its permission bits instead of `mode`, and its
    // owner and group where this process may give them: a file the user keeps private stays private.
    bool keepModeAndOwner = false;
    // Flush the new content to disk before the rename, so that a crash leaves the old or the new content
    // whole. A scratch file that nothing reads after a crash need not wait for the disk, which takes tens of
    // milliseconds on a busy machine.
    bool flush = true;
};

// Why an atomic write failed.
struct AtomicWriteError {
    // Names the step that failed and its file, and the cause: "Cannot replace /a/b: Permission denied".
    QString message;
    // The cause alone, in the system's own words: "Permission denied".
    QString reason;
    // The file the message names (the destination, never the temporary file) and the system's error number,
    // for a caller that words the failure itself.
    QString path;
    int error = 0;
};

// Writes `bytes` to `path` through a temporary file in the same folder that is flushed to disk (unless the
// options say otherwise) and then renamed over the destination, so readers see either the old or the new
// content, never a mix.
// Returns nothing on success, otherwise why it failed; the destination is then untouched.
std::optional<AtomicWriteError> writeFileAtomicallyWithReason(const QString& path, const QByteArray& bytes,
                                                              const AtomicWriteOptions& options = {});
// The same, with the failure's message alone.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                           const AtomicWriteOptions& options = {});

// The name of a temporary file beside `path` for one save of it: ".<name>.saving-<tag>".
QString savingPathBeside(const QString& path, const QString& tag);

// Removes what saves of `path` left behind when their process was killed between creating a temporary file
// and renaming it (the files named by savingPathBeside, beside the file that `options` makes the
// destination). Only for a caller that holds the file's lock, so that no save is under way.
void removeUnfinishedSaves(const QString& path, const AtomicWriteOptions& options = {});

} // namespace velto
