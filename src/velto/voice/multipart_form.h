#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace velto {

// A multipart/form-data body under construction: plain fields and file parts, each opened by the boundary.
class MultipartForm final {
public:
    explicit MultipartForm(QString boundary);

    const QString& boundary() const { return boundary_; }
    // Appends a plain field.
    void field(const QString& name, const QString& value);
    // Appends a file part with its file name, content type and bytes.
    void file(const QString& name, const QString& filename, const QString& contentType, const QByteArray& data);
    // The parts followed by the closing delimiter; the form stays as it is.
    QByteArray body() const;

private:
    QString boundary_;
    // The parts' bytes in order; a file's bytes are shared, not copied, until body() joins everything once.
    QByteArrayList pieces_;
};

} // namespace velto
