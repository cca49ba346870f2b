#pragma once

#include <chrono>

#include <QPointer>
#include "ui/pages/page.h"

class QAbstractButton;
class QLabel;

namespace tolvex {

class PageTitleBar;
class QrCodeController;
class QrCodeView;
class Spinner;

// The QR-code login: the code to scan, darkened with a spinner while it loads and with Refresh
// when it could not be had or has expired. The page puts its QrCodeController into the registry
// for as long as it lives, asks it for a code when it opens, and pauses its poll while the page
// is off screen.
class QrcodePage : public Page {
    Q_OBJECT

public:
    explicit QrcodePage(std::chrono::milliseconds pollPeriod, QWidget* parent = nullptr);
    ~QrcodePage() override;

    QrCodeController* controller() const { return _controller; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSquare();
    void refresh() override;
    void retranslate() override;
    void applyScale() override;

    QPointer<QrCodeController> _controller;
    PageTitleBar* _titleBar;
    QWidget* _square;
    QrCodeView* _code;
    QWidget* _shade;
    Spinner* _spinner;
    QAbstractButton* _refresh;
    QLabel* _hint;
};

}  // namespace tolvex
