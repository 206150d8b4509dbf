/*
 * Collects the parts of a multipart/form-data body as byte pieces in call order, which body()
 * joins and ends with the closing delimiter.
 */
#include "velto/voice/multipart_form.h"

namespace velto {

MultipartForm::MultipartForm(QString boundary)
    : boundary_(std::move(boundary)) {}

void MultipartForm::field(const QString& name, const QString& value) {
    pieces_.append("--" + boundary_.toUtf8() + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
                   "\"\r\n\r\n" + value.toUtf8() + "\r\n");
}

void MultipartForm::file(const QString& name, const QString& filename, const QString& contentType,
                         const QByteArray& data) {
    pieces_.append("--" + boundary_.toUtf8() + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
                   "\"; filename=\"" + filename.toUtf8() + "\"\r\nContent-Type: " + contentType.toUtf8() +
                   "\r\n\r\n");
    pieces_.append(data);
    // This line break belongs to the delimiter that follows, not to the file, so it is added even
    // when the data already ends in one.
    pieces_.append("\r\n");
}

QByteArray MultipartForm::body() const {
    const QByteArray closing = "--" + boundary_.toUtf8() + "--\r\n";
    // Summing the sizes first lets the join allocate once, however large the file parts are.
    qsizetype size = closing.size();
    for (const QByteArray& piece : pieces_)
        size += piece.size();
    QByteArray body;
    body.reserve(size);
    for (const QByteArray& piece : pieces_)
        body += piece;
    body += closing;
    return body;
}

} // namespace velto
