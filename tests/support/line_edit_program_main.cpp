// Another application's line edit for tests: `line_edit_program FILE` shows a top-level line edit that writes
// its whole text to FILE after every change, and creates FILE, empty, once the line edit has the keyboard
// focus. It takes whatever input method its environment names (QT_IM_MODULE).
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("field"));
    const auto save = [&] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(edit.text().toUtf8());
            file.commit();
        }
    };
    QObject::connect(&edit, &QLineEdit::textChanged, save);
    QObject::connect(&application, &QGuiApplication::focusObjectChanged, [&](QObject* focus) {
        if (focus == &edit)
            save();
    });
    edit.resize(600, 40);
    edit.show();
    return QApplication::exec();
}
