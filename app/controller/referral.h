#pragma once

#include <optional>

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/json.h"
#include "model/user_data.h"

namespace tolvex {

class S;

// What the referral page shows and does for the account: its invitation code and link, the
// bonus as written, the two copies, a friend's code sent to the backend, and the QR image file
// that the share sheet is offered.
class Referral {
public:
    Referral() = delete;

    static inline const QString kQrFileName = QStringLiteral("Tolvex_QR.png");

    // The account's `userNumber` as decimal digits; empty without one.
    static QString invitationCode(const UserData& user);
    // The product site's origin, "/share?code=", then the invitation code.
    static QString link(const UserData& user);
    // The bonus as a decimal in its shortest form, never with an exponent, always with a
    // fraction part, written as `numbers` writes numbers: in English 0 reads "0.0", 100000
    // "100,000.0", 0.0001 "0.0001"; in German 12.5 reads "12,5".
    static QString bonusText(double earn, const QLocale& numbers);

    // The clipboard gets the code, or the link, and a toast says so in the interface language.
    static void copyInvitationCode(const UserData& user, const S& texts);
    static void copyLink(const UserData& user, const S& texts);

    // {"userNumber": the field's digits as a number, blanks around them ignored, in whatever
    // script's digits they were typed}; none when the text holds anything but digits (a sign
    // included) or its number is 0.
    static std::optional<Json> friendCodeBody(const QString& fieldText);
    // A code that has no body is refused with a toast before anything is sent. Otherwise
    // a loading toast, the submission, then "Submit Successful!" or the failure's text; the
    // loading toasts close when it ends.
    static QCoro::Task<> submitFriendCode(QString fieldText);

    // "Tolvex_QR.png" in the user's documents folder.
    static QString qrImagePath();
    // Writes `png` there (the folder made when missing), replacing an older file, and returns
    // the path. Throws std::runtime_error naming the file and the cause when it cannot.
    static QString writeQrImage(const QByteArray& png);
};

}  // namespace tolvex
