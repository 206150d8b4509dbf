#pragma once

#include "platform/process_image.h"

namespace velto {

// Replaces the image with execv, after marking every descriptor above standard error close-on-exec (a
// library's descriptor left without the mark would otherwise leak into the new image) and flushing the C
// streams (their buffers do not survive the replacement).
class ExecProcessImage final : public ProcessImage {
public:
    int replace(const QString& path, const QStringList& arguments) override;
};

// Waits, on a thread of its own, for each child process that an earlier image of this process started (such
// as the web engine's helpers behind a settings window) and that nothing in this image would wait for, so
// that those children leave no zombie processes behind once they end. Call before this image starts children
// of its own.
void reapChildrenOfEarlierImages();

} // namespace velto
