/*
 * Wires each listed field's returnPressed signal straight to the button's click slot, so a field
 * listed twice clicks twice.
 */
#include "ui/widget/return_submits.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace tolvex {

void submitOnReturn(std::initializer_list<QLineEdit*> fields, QAbstractButton* button) {
    for (QLineEdit* field : fields) {
        QObject::connect(field, &QLineEdit::returnPressed, button, &QAbstractButton::click);
    }
}

}  // namespace tolvex
