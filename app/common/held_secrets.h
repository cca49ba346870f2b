#pragma once

#include <QString>

namespace tolvex {

// The secrets the app holds or has held in this run: the session token, the web token, node
// credentials, the core controller's secret. The log masks each of them by its value wherever
// it appears, since a text may quote one where no key names it (a browser's warning that
// quotes a link cut at a blank, an echo of a request), and in each form a text may carry it:
// - percent-encoded, in upper- or lower-case hexadecimal, encoded twice, or form-encoded (a
//   blank as "+");
// - JSON-escaped ("\/", "\u002f", "\\", "\"");
// - in another case, or with a line break or a character that is not shown (a zero-width
//   space, a soft hyphen) inside;
// - as Base64 of its UTF-8 bytes, in the standard and the URL-safe alphabet, wherever it
//   stands in the encoded text (also inside the Base64 of a longer text, a header's
//   "user:secret").
// A text that ends in the first kMinLength characters of a held value or more had the rest cut
// off, and that beginning is masked too.
//
// A value shorter than kMinLength is not kept: it would mask common words and numbers all over
// the log, and its keyed appearances are masked anyway. At most kMaxKept values are kept: the
// latest of each kind always, since the app still holds it, and besides them the latest ones of
// the values it has let go (a value kept again moves up). Safe to use from any thread.
class HeldSecrets {
public:
    static constexpr qsizetype kMinLength = 6;
    static constexpr qsizetype kMaxKept = 256;

    enum class Kind { sessionToken, webToken, nodeCredential, controllerSecret };

    HeldSecrets() = delete;

    // Keeps `secret` as the one of its kind the app holds now.
    static void remember(Kind kind, const QString& secret);

    // `text` with every form of every kept secret in it replaced by "***". A text that ends in
    // the beginning of one is masked from there when that beginning is at least
    // `shortestCutAtEnd` characters long: a text cut by the app itself passes less than
    // kMinLength, since there it is known to be cut.
    static QString masked(const QString& text, qsizetype shortestCutAtEnd = kMinLength);
    // The same for a text the caller has seen to hold only ASCII and none of "%", "\\" or a
    // line break, which is read faster: the log's cleaning learns that in the pass it makes
    // anyway.
    static QString maskedPlainAscii(const QString& text);

    static void resetForTesting();
};

}  // namespace tolvex
