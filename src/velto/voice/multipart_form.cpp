#include "velto/voice/multipart_form.h"

namespace velto {

MultipartForm::MultipartForm(QString boundary)
    : boundary_(std::move(boundary)) {}

void MultipartForm::field(const QString& name, const QString& value) {
    parts_ += "--" + boundary_.toUtf8() + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
              "\"\r\n\r\n" + value.toUtf8() + "\r\n";
}

void MultipartForm::file(const QString& name, const QString& filename, const QString& contentType,
                         const QByteArray& data) {
    parts_ += "--" + boundary_.toUtf8() + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
              "\"; filename=\"" + filename.toUtf8() + "\"\r\nContent-Type: " + contentType.toUtf8() +
              "\r\n\r\n" + data + "\r\n";
}

QByteArray MultipartForm::body() const {
    return parts_ + "--" + boundary_.toUtf8() + "--\r\n";
}

} // namespace velto
