/*
 * Puts one question to the user in a modal warning box and reduces the outcome to a bool that is
 * true for the confirming button alone.
 */
#include "velto/settings/views/alert_question.h"

#include "velto/settings/model/settings_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace velto {

bool askInAlertOver(const AlertQuestion& question, QWidget* over) {
    QMessageBox alert(QMessageBox::Warning, QString(), question.message, QMessageBox::NoButton, over);
    alert.setObjectName(QStringLiteral("alertQuestion"));
    alert.setInformativeText(question.informativeText);
    QPushButton* confirm = alert.addButton(question.confirm, QMessageBox::DestructiveRole);
    QPushButton* cancel = alert.addButton(question.cancel, QMessageBox::RejectRole);
    // Return alone never deletes anything.
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    // Cancel is both the default and the escape button, so Return and Escape give false here. The
    // pointers are compared while the box still owns both buttons.
    return alert.clickedButton() == confirm;
}

bool askInAlert(const AlertQuestion& question) {
    return askInAlertOver(question, QApplication::activeWindow());
}

} // namespace velto
