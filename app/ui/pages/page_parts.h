#pragma once

#include <functional>

#include <QLabel>
#include <QRgb>
#include <QString>
#include <QWidget>

#include "ui/widget/filled_button.h"

namespace tolvex {

class S;
struct AlertText;

// The texts of the interface language, as the root navigation's context holds them.
S pageTexts();

// "label: value" as a line of the interface. In right-to-left text the value keeps its own
// direction inside the line (a date and time stay in their order).
QString labelledValue(const QWidget* where, const QString& label, const QString& value);

// A thin line (a divider); its size is the caller's.
QWidget* lineWidget(const QString& objectName, QWidget* parent);

// A label that shows its text as plain text (much of it comes from the backend).
QLabel* plainLabel(const QString& objectName, QWidget* parent);
// The same, on the leading edge of the screen's reading direction whatever its text's own.
QLabel* leadingLabel(const QString& objectName, QWidget* parent);

// A filled button of the pages: corners of 8 and medium text, sizes in design units.
FilledButton::Look pageButtonLook(QRgb fill, QRgb text, double height, double textSize);
// The pages' green action button: white text.
FilledButton::Look greenButtonLook(double height, double textSize);

// Asks with an OK/Cancel alert over `from`'s window and runs `onOk` only on OK. The answer
// belongs to the window, so it still counts when `from` has gone meanwhile.
void confirmThen(QWidget* from, const AlertText& text, std::function<void()> onOk);

// The question before a destructive account action, with the OK/Cancel labels of the interface
// language: Cancel is the default, so Return cancels as Esc does.
AlertText okCancelAlert(const QString& title, const QString& message);

// One line of plain text, cut with an ellipsis to the width the layout gives it.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent);

    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString _full;
};

}  // namespace tolvex
