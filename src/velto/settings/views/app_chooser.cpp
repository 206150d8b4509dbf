/*
 * Runs a modal dialog that narrows the installed applications by typed text and returns a copy of
 * the one picked. fillList() loads the entries into a vector and adds one list item per entry,
 * applyFilter() hides the items that do not match, and chosen() maps the current row back to the
 * vector. Both the Choose button and the final result depend on chosen(), so the button is enabled
 * only while there is something to return. A later reading of the desktop entries runs fillList()
 * again while the dialog is open.
 */
#include "velto/settings/views/app_chooser.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/app_info.h"
#include "velto/settings/views/app_list_controls.h"

#include <QDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace velto {

namespace {

// The list of installed applications with its filter field; Return or a double click chooses the current row.
// The field keeps the keyboard: Up, Down, Page Up and Page Down typed there move through the rows shown.
class AppChooserDialog final : public QDialog {
public:
    AppChooserDialog(QWidget* parent, const AppChooserTexts& texts)
        : QDialog(parent) {
        setObjectName(QStringLiteral("appChooser"));
        setWindowTitle(texts.title);
        // Window modality needs a window to block; without a parent the dialog blocks the whole
        // application instead.
        setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        resize(360, 420);
        auto* column = new QVBoxLayout(this);
        filter_ = new QLineEdit(this);
        filter_->setObjectName(QStringLiteral("filter"));
        filter_->setClearButtonEnabled(true);
        filter_->installEventFilter(this);
        column->addWidget(filter_);
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("applications"));
        list_->setIconSize(QSize(20, 20));
        column->addWidget(list_);
        auto* buttons = new QDialogButtonBox(this);
        choose_ = buttons->addButton(texts.choose, QDialogButtonBox::AcceptRole);
        choose_->setObjectName(QStringLiteral("choose"));
        // Return typed in the filter field presses the default button. While updateChoose() has it
        // disabled, Return chooses nothing.
        choose_->setDefault(true);
        buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("cancel"));
        column->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
        connect(list_, &QListWidget::currentRowChanged, this, [this] { updateChoose(); });
        connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
        fillList();
        // The first fillList() shows what has been read already; this callback covers what arrives
        // later. It captures this, so the subscription is a member of the dialog.
        entriesRead_ = AppInfo::onRead([this] { fillList(); });
        filter_->setFocus();
    }

    std::optional<ChosenApplication> chosen() const {
        const int row = list_->currentRow();
        // A hidden row counts as no choice, even where the list still holds it as current.
        if (row < 0 || list_->item(row)->isHidden())
            return std::nullopt;
        // The row is a valid index because fillList() adds items in the order of applications_,
        // and filtering hides items without removing or sorting them.
        const InstalledApplication& application = applications_[static_cast<std::size_t>(row)];
        return ChosenApplication{application.applicationId, application.entry.name, application.path};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == filter_ && event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The list moves its current row as if the key had been typed there. Returning
                // true then keeps the field from handling the same key.
                QCoreApplication::sendEvent(list_, event);
                return true;
            default:
                break;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // The applications read so far; the chosen one stays chosen when the list fills in.
    void fillList() {
        // Taken before clear(), which drops the current row. The id is compared later, since the
        // same application may sit at another row after the refill.
        const std::optional<ChosenApplication> before = chosen();
        applications_ = AppInfo::installedEntries();
        list_->clear();
        int current = 0;
        for (const InstalledApplication& application : applications_) {
            // count() is the row this application is about to get: with four items already added,
            // a match gives row 4. Without a match the first row becomes current.
            if (before && application.applicationId == before->id)
                current = list_->count();
            list_->addItem(new QListWidgetItem(applicationIcon(application.entry.icon), application.entry.name));
        }
        list_->setCurrentRow(current);
        applyFilter();
    }
    void applyFilter() {
        // Surrounding spaces are ignored, and an empty text is contained in every name, so it
        // shows all rows.
        const QString text = filter_->text().trimmed();
        int first = -1;
        for (int row = 0; row < list_->count(); ++row) {
            const bool shown = list_->item(row)->text().contains(text, Qt::CaseInsensitive);
            list_->item(row)->setHidden(!shown);
            // Remembers the topmost row shown. With Files, Firefox and Terminal listed and
            // Terminal current, typing "fi" hides Terminal and makes row 0 current. If nothing
            // matches, first stays -1 and no row is current.
            if (shown && first < 0)
                first = row;
        }
        // Return then chooses the best match without a trip to the list.
        if (list_->currentRow() < 0 || list_->currentItem()->isHidden())
            list_->setCurrentRow(first);
        // Called directly because an empty list keeps its row at -1 and sends no change signal.
        updateChoose();
    }
    void updateChoose() { choose_->setEnabled(chosen().has_value()); }

    std::vector<InstalledApplication> applications_;
    QLineEdit* filter_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* choose_ = nullptr;
    Subscription entriesRead_;
};

} // namespace

std::optional<ChosenApplication> chooseApp(QWidget* parent, const AppChooserTexts& texts) {
    AppChooserDialog dialog(parent ? parent->window() : nullptr, texts);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The strings are copied out before the dialog and its list are destroyed.
    return dialog.chosen();
}

AppChooserTexts appChooserTexts(AppLanguage language) {
    const auto text = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    // Sets all four texts, so none of the struct's English defaults remains.
    return {.menuItem = text("sources.choose_app"),
            .title = text("sources.choose_app_title"),
            .choose = text("sources.choose"),
            .cancel = text("common.cancel")};
}

} // namespace velto
