/*
 * Asks for confirmation in a message box and returns at once; the answer arrives later through the
 * box's signal. The box deletes itself on closing, and a guarded pointer tells whether one still
 * exists.
 */
#include "velto/leader/restart_confirmation_panel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace velto {

RestartConfirmationPanel::~RestartConfirmationPanel() {
    // The box has no parent to delete it. The pointer is null if the box is already gone, and
    // deleting null does nothing.
    delete box_.data();
}

void RestartConfirmationPanel::ask(std::function<void()> restart) {
    if (box_ && box_->isVisible()) {
        box_->raise();
        box_->activateWindow();
        return;
    }
    // One answered already and not yet deleted.
    delete box_.data();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Restart"),
                                QStringLiteral("Restart the computer now?"));
    box->setInformativeText(
        QStringLiteral("Programs that are open will be closed and unsaved work may be lost."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* restartButton = box->addButton(QStringLiteral("Restart"), QMessageBox::DestructiveRole);
    QPushButton* cancelButton = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancelButton);
    box->setEscapeButton(cancelButton);
    // The connection holds the callback, which therefore goes away with the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [restartButton, restart = std::move(restart)](QAbstractButton* clicked) {
                         // Cancel, which Escape also presses, arrives here too and runs nothing.
                         if (clicked == restartButton)
                             restart();
                     });
    box_ = box;
    box->show();
    box->raise();
    box->activateWindow();
    cancelButton->setFocus();
}

} // namespace velto
