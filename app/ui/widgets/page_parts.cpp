/*
 * Helpers that pages share for their texts, title bar, field hints, labelled values, dividers,
 * labels and confirmations. Each works on its own: the helpers that need words read them through
 * pageTexts(), and the widgets they create are handed back with the parent passed in.
 */
#include "ui/widgets/page_parts.h"

#include <QLabel>

#include "common/navigation_root.h"
#include "generated/l10n.h"
#include "ui/dialog/alert.h"
#include "ui/pages/page.h"
#include "ui/style/colors.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/page_title_bar.h"

namespace tolvex {

S pageTexts() {
    return S::of(NavigationRoot::context());
}

PageTitleBar* backTitleBar(Page* page) {
    return new PageTitleBar([page] { emit page->backRequested(); },
                            [] { return pageTexts().back(); }, page);
}

void setFieldHint(QLineEdit* field, const QString& hint, const QString& name) {
    field->setPlaceholderText(hint);
    // An empty `name` falls back to the hint, so a hinted field is never left without an
    // accessible name.
    field->setAccessibleName(name.isEmpty() ? hint : name);
    // A field that fits its hint asks for another width now.
    field->updateGeometry();
}

QString labelledValue(const QWidget* where, const QString& label, const QString& value) {
    const QString line = label + QStringLiteral(": ");
    // Left-to-right lines need no marks, because the value already runs in the line's direction.
    if (where->layoutDirection() != Qt::RightToLeft) {
        return line + value;
    }
    // FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE wrap the value, so its digits and
    // punctuation take their order from the value itself and not from the right-to-left label
    // around it.
    constexpr QChar kFirstStrongIsolate(0x2068);
    constexpr QChar kPopDirectionalIsolate(0x2069);
    return line + kFirstStrongIsolate + value + kPopDirectionalIsolate;
}

QWidget* lineWidget(const QString& objectName, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(objectName);
    QPalette colour = line->palette();
    // The Window colour together with auto-filled background paints the whole widget as one solid
    // hairline.
    colour.setColor(QPalette::Window, QColor::fromRgba(colors::kHairline));
    line->setPalette(colour);
    line->setAutoFillBackground(true);
    return line;
}

QLabel* plainLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* leadingLabel(const QString& objectName, QWidget* parent) {
    auto* label = new LeadingLabel(parent);
    label->setObjectName(objectName);
    return label;
}

void confirmThen(QWidget* from, const AlertText& text, std::function<void()> onOk) {
    // The callback is tied to the window rather than `from`, so the answer is still delivered
    // after `from` is deleted. `onOk` is moved into the lambda and only runs on a true answer.
    QCoro::connect(Alert::ask(from, text), from->window(), [onOk = std::move(onOk)](bool ok) {
        if (ok) {
            onOk();
        }
    });
}

AlertText okCancelAlert(const QString& title, const QString& message) {
    const S texts = pageTexts();
    // Cancel is the default button, so confirming a destructive action takes a deliberate choice
    // of OK.
    return {.title = title,
            .message = message,
            .okLabel = texts.ok(),
            .cancelLabel = texts.cancel(),
            .cancelIsDefault = true};
}

}  // namespace tolvex
