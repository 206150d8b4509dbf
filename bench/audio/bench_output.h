#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

// What the audio benchmark programs share: a message on standard error, and their result written to a file.
namespace velto::bench {

inline int fail(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

inline int write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return fail(QStringLiteral("Cannot write ") + path);
    return 0;
}

} // namespace velto::bench
