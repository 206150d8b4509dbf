#pragma once

#include <QString>
#include <QStringList>

namespace velto {

// The running program's process image.
class ProcessImage {
public:
    virtual ~ProcessImage() = default;
    // Replaces the image with the program at `path`, run with `arguments` (the first is the program's own
    // name), in the same process. The new image inherits standard input, output and error and no other
    // descriptor. Returns only when the replacement failed, with the error number.
    virtual int replace(const QString& path, const QStringList& arguments) = 0;
};

} // namespace velto
