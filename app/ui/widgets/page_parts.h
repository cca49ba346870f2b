#pragma once

#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace tolvex {

class Page;
class PageTitleBar;
class S;
struct AlertText;

// The texts of the interface language, as the root navigation's context holds them.
S pageTexts();

// The title bar of a page inside a tab, whose back control asks to leave `page` and is named
// in the interface language.
PageTitleBar* backTitleBar(Page* page);

// The hint of a field that has no label of its own: shown while the field is empty, and the
// field's name for assistive technology unless `name` says better what the field asks for (a
// hint that only asks for input, one that two fields share).
void setFieldHint(QLineEdit* field, const QString& hint, const QString& name = {});

// "label: value" as a line of the interface. In right-to-left text the value keeps its own
// direction inside the line (a date and time stay in their order).
QString labelledValue(const QWidget* where, const QString& label, const QString& value);

// A thin line (a divider); its size is the caller's.
QWidget* lineWidget(const QString& objectName, QWidget* parent);

// A label that shows its text as plain text (much of it comes from the backend).
QLabel* plainLabel(const QString& objectName, QWidget* parent);
// The same, on the leading edge of the screen's reading direction whatever its text's own.
QLabel* leadingLabel(const QString& objectName, QWidget* parent);

// Asks with an OK/Cancel alert over `from`'s window and runs `onOk` only on OK. The answer
// belongs to the window, so it still counts when `from` has gone meanwhile.
void confirmThen(QWidget* from, const AlertText& text, std::function<void()> onOk);

// The question before a destructive account action, with the OK/Cancel labels of the interface
// language: Cancel is the default, so Return cancels as Esc does.
AlertText okCancelAlert(const QString& title, const QString& message);

}  // namespace tolvex
