#pragma once

#include <optional>

#include <QMessageBox>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvex {

struct AlertText {
    QString title;
    QString message;
    QString okLabel;
    // No cancel button when absent.
    std::optional<QString> cancelLabel;
    // Return answers Cancel rather than OK, for questions before a step that cannot be undone.
    bool cancelIsDefault = false;
    // What assistive technology reads with the alert beside its texts: which of several things
    // the question is about (a device's name), where the texts do not say.
    QString description = {};
};

// A question or notice in the platform's own alert style, opened without a nested event loop:
// the caller hears the answer through answered() or by awaiting ask(). With a cancel button,
// Cancel, Esc and closing the alert any other way answer false. Titles and messages are shown as
// plain text, since many come from the backend.
//
// The alert belongs to the window of the widget it is opened from, not to that widget, so a page
// that goes away while the alert is open does not take the answer with it.
class Alert : public QMessageBox {
    Q_OBJECT

public:
    // Opens the alert (window-modal) and returns it; it deletes itself once answered.
    static Alert* open(QWidget* from, const AlertText& text);
    // Opens the alert and completes with the answer: true for OK.
    static QCoro::Task<bool> ask(QWidget* from, AlertText text);

signals:
    void answered(bool ok);

private:
    Alert(QWidget* window, const AlertText& text);

    QAbstractButton* _ok;
};

}  // namespace tolvex
