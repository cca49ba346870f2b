#pragma once

#include "ui/pages/page.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace tolvex {

class TextLink;
class WebSignInAttempt;

// The login tab's entry page: e-mail sign-in and registration, Google and Apple in a web-view
// window of their own, and the QR-code login.
class LoginPage : public Page {
    Q_OBJECT

public:
    explicit LoginPage(QWidget* parent = nullptr);

    // Open the provider's sign-in window; the sign-in itself follows the provider's redirect.
    // Without a web view that can run here, or without a Google client, a toast says so.
    void googleSignIn();
    void appleSignIn();

private:
    void buildButtons(QVBoxLayout* column);
    void retranslate() override;
    // `title` names the window for assistive technology: the text of the button that opened it.
    void openProviderWindow(WebSignInAttempt attempt, const QString& title);

    QAbstractButton* _signIn;
    QAbstractButton* _signUp;
    QLabel* _or;
    QAbstractButton* _apple;
    QAbstractButton* _google;
    TextLink* _qrCode;
};

}  // namespace tolvex
