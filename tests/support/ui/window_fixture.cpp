/*
 * Builds a shown window whose root page carries one counting button, then drives it with synthetic
 * clicks and key presses sent to the window's native handle, so input reaches whatever widget lies
 * on top.
 */
#include "support/ui/window_fixture.h"

#include <stdexcept>

#include <QTest>
#include <QVBoxLayout>

#include "generated/app_locale.h"

namespace tolvex::test {

WindowFixture::WindowFixture() : page(new QWidget), pageButton(new QPushButton(page)) {
    scope.setLocale(AppLocale(QStringLiteral("en")));
    pageButton->setObjectName(QStringLiteral("pageButton"));
    pageButton->setText(QStringLiteral("Page"));
    QObject::connect(pageButton, &QPushButton::clicked, [this] { ++pageClicks; });
    auto* column = new QVBoxLayout(page);
    column->addWidget(pageButton);
    page->setAutoFillBackground(true);
    navigator().setRoot(page);
    layers.resize(500, 700);
    layers.show();
    if (!QTest::qWaitForWindowActive(&layers)) {
        throw std::runtime_error("the test window never became active");
    }
}

void WindowFixture::clickAt(QPoint point) {
    // Sent to the QWindow rather than a widget, so Qt picks the receiver by what is topmost at
    // that point.
    QTest::mouseClick(layers.windowHandle(), Qt::LeftButton, {}, point);
}

QPoint WindowFixture::centreOf(const QWidget* widget) const {
    return widget->mapTo(&layers, widget->rect().center());
}

void WindowFixture::pressEscape() {
    QTest::keyClick(layers.windowHandle(), Qt::Key_Escape);
}

}  // namespace tolvex::test
