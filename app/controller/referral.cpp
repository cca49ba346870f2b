#include "controller/referral.h"

#include <cmath>
#include <stdexcept>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/decimal_integer.h"
#include "common/error_text.h"
#include "common/navigation_root.h"
#include "common/product_site.h"
#include "common/toast.h"
#include "controller/ui_shell.h"
#include "generated/l10n.h"
#include "http/app_api.h"
#include "model/json_fields.h"

namespace tolvex {

QString Referral::invitationCode(const UserData& user) {
    return user.userNumber ? QString::number(*user.userNumber) : QString();
}

QString Referral::link(const UserData& user) {
    return ProductSite::origin() + QStringLiteral("/share?code=") + invitationCode(user);
}

QString Referral::bonusText(double earn, const QLocale& numbers) {
    // Fixed notation: the shortest form of "g" writes 100000 as "1e+05". A whole number has no
    // fraction in its shortest form, so it gets the one digit of a fraction.
    if (std::isfinite(earn) && std::trunc(earn) == earn) {
        return numbers.toString(earn, 'f', 1);
    }
    return numbers.toString(earn, 'f', QLocale::FloatingPointShortest);
}

void Referral::copyInvitationCode(const UserData& user, const S& texts) {
    QGuiApplication::clipboard()->setText(invitationCode(user));
    Toast::show(texts.copySuccessful());
}

void Referral::copyLink(const UserData& user, const S& texts) {
    QGuiApplication::clipboard()->setText(link(user));
    Toast::show(texts.copySuccessful());
}

std::optional<Json> Referral::friendCodeBody(const QString& fieldText) {
    // Typed in the digits of the language the page counts in (Arabic-Indic, Persian), it is
    // the same number; the backend gets it in ASCII digits.
    const std::optional<qint64> number = parseDigits(withAsciiDigits(fieldText.trimmed()));
    // No account has the number 0: "0" or "0000" names nobody, yet the backend answers that it
    // was submitted.
    if (!number || *number == 0) {
        return std::nullopt;
    }
    Json body = Json::object();
    body["userNumber"] = json::value(*number);
    return body;
}

QCoro::Task<> Referral::submitFriendCode(QString fieldText) {
    const S texts = S::of(NavigationRoot::context());
    std::optional<Json> body = friendCodeBody(fieldText);
    if (!body) {
        Toast::show(texts.invitationCodeMustBeDigits());
        co_return;
    }
    UiShell::instance().showLoadingToast();
    try {
        co_await AppApi::enterCode(*std::move(body));
        Toast::show(texts.submitSuccessful());
    } catch (...) {
        Toast::show(errorText(std::current_exception()));
    }
    UiShell::instance().closeLoadingToasts();
}

QString Referral::qrImagePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(kQrFileName);
}

QString Referral::writeQrImage(const QByteArray& png) {
    const QString path = qrImagePath();
    const auto fail = [&path](const QString& cause) {
        return std::runtime_error(
            QStringLiteral("the QR code could not be written to %1 (%2); check that the documents "
                           "folder can be written")
                .arg(path, cause)
                .toStdString());
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw fail(QStringLiteral("its folder cannot be made"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        throw fail(file.errorString());
    }
    return path;
}

}  // namespace tolvex
