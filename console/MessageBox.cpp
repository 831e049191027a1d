#include "console/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTextDocument>

namespace probe {

namespace {
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    return icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning;
}
// Notices name files, hosts and what a broker said: shown as written, never as markup.
QMessageBox* PlainBox(QMessageBox* box) {
    box->setTextFormat(Qt::PlainText);
    return box;
}
} // namespace

void showMessageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& detail) {
    QMessageBox box(BoxIcon(icon), QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    // The smaller text has no plain-text setting of its own: a device's path or a process's
    // name is escaped so that it shows as written, never as markup.
    if (!detail.isEmpty())
        box.setInformativeText(Qt::convertFromPlainText(detail));
    PlainBox(&box)->exec();
}

QMessageBox* showNotice(QWidget* parent, const QString& text, MessageIcon icon) {
    auto* box = PlainBox(new QMessageBox(BoxIcon(icon), QCoreApplication::applicationName(), text,
                                         QMessageBox::Ok, parent));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal); // a message box is modal unless told otherwise
    box->show();
    return box;
}

} // namespace probe
