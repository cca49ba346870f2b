#pragma once

#include <QByteArray>
#include <QImage>
#include "ui/pages/page.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tolvex {

class ElidedText;
class FilledButton;
class ImageButton;
class ImageView;
class QrCodeView;
class RoundedPanel;
class UserController;

// The referral page: the account's referral link as a QR code, shared as a PNG file through the
// share sheet; the counters; the invitation code and link with their copy actions; and the
// field that sends a friend's invitation code. Built once; it follows the user controller.
class SharePage : public Page {
    Q_OBJECT

public:
    // The pixels of the shared QR image, each way.
    static constexpr int kShareImagePixels = 4000;
    // The width of the image the page's set-up writes, in design units.
    static constexpr double kSetUpImageWidth = 150;
    // The width of the share button, the counters and the two boxes where the view has room,
    // in design units.
    static constexpr double kWideWidth = 736;

    explicit SharePage(UserController& user, QWidget* parent = nullptr);

    // Write the image as PNG to the QR image file and return the file's path. They touch no
    // widget, so they run off the loop; they throw std::runtime_error when they cannot.
    static QString _shareUiImage(const QImage& image);
    static QString _shareUiImageData(const QByteArray& png);

private:
    QWidget* buildHeader();
    QWidget* buildCounters();
    QWidget* buildCodeLine();
    QWidget* buildFriendCodeBox();
    QWidget* buildLinkBox();
    void retranslate() override;
    void fitIntro();
    void refresh() override;
    void applyScale() override;

    // The set-up: the link's code in square modules, written to the QR image file off the
    // loop; the page refreshes once it is written.
    void initData();
    // The share action: the link's code at 4000 pixels, drawn and written off the loop under a
    // busy pointer, then offered to the share sheet. A tap while one is on its way adds none.
    void shareCode2();

    UserController& _user;
    QVBoxLayout* _column;
    ImageView* _headerImage;
    QLabel* _intro;
    QrCodeView* _qrCode;
    FilledButton* _share;
    QWidget* _counters;
    QWidget* _counterLine;
    QLabel* _referredLabel;
    QLabel* _referred;
    QLabel* _bonusLabel;
    QLabel* _bonus;
    QLabel* _codeLabel;
    QLabel* _code;
    ImageButton* _copyCode;
    RoundedPanel* _friendBox;
    QLineEdit* _friendCode;
    FilledButton* _submit;
    QLabel* _linkHeading;
    RoundedPanel* _linkBox;
    ElidedText* _link;
    FilledButton* _copyLink;
    bool _sharing = false;
};

}  // namespace tolvex
