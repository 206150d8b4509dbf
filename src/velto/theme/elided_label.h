#pragma once

#include <QLabel>
#include <QString>

namespace velto {

// A one-line label that ends in an ellipsis when its text does not fit, instead of being cut off; its
// width comes from its layout, not from its text.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    ElidedLabel(QString text, QWidget* parent);

    // The whole text; the label shows as much of it as fits.
    void setFullText(QString text);
    const QString& fullText() const { return full_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

} // namespace velto
