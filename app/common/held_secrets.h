#pragma once

#include <QString>

namespace tolvex {

// The secrets the app holds or has held in this run: the session token, the web token, node
// credentials, the core controller's secret. The log masks each of them by its value wherever
// it appears, since a text may quote one where no key names it (a browser's warning that
// quotes a link cut at a blank, an echo of a request).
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

    // Keeps `secret`, and its percent-encoded form when that differs, the way addresses
    // carry it, as the one of its kind the app holds now.
    static void remember(Kind kind, const QString& secret);

    // `text` with every kept secret in it replaced by "***".
    static QString masked(const QString& text);

    static void resetForTesting();
};

}  // namespace tolvex
