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

} // namespace velto
