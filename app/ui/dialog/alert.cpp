#include "ui/dialog/alert.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

namespace tolvex {

Alert* Alert::open(QWidget* from, const AlertText& text) {
    auto* alert = new Alert(from->window(), text);
    alert->QMessageBox::open();
    return alert;
}

QCoro::Task<bool> Alert::ask(QWidget* from, AlertText text) {
    Alert* alert = open(from, text);
    // The awaited signal resumes this coroutine on a later turn of the loop, and the alert must
    // still be there then, so it goes only after the answer is in.
    alert->setAttribute(Qt::WA_DeleteOnClose, false);
    const bool ok = co_await qCoro(alert, &Alert::answered);
    alert->deleteLater();
    co_return ok;
}

Alert::Alert(QWidget* window, const AlertText& text) : QMessageBox(window) {
    setObjectName(QStringLiteral("alert"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTextFormat(Qt::PlainText);
    setWindowTitle(text.title);
    setText(text.title);
    setInformativeText(text.message);
    setAccessibleDescription(text.description);
    // The informative line does not follow textFormat.
    if (auto* message = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        message->setTextFormat(Qt::PlainText);
    }
    _ok = addButton(text.okLabel, QMessageBox::AcceptRole);
    _ok->setObjectName(QStringLiteral("alertOk"));
    if (text.cancelLabel) {
        QPushButton* cancel = addButton(*text.cancelLabel, QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("alertCancel"));
        setEscapeButton(cancel);
        if (text.cancelIsDefault) {
            setDefaultButton(cancel);
        }
    }
    connect(this, &QMessageBox::finished, this, [this] { emit answered(clickedButton() == _ok); });
}

}  // namespace tolvex
