#pragma once

#include <QString>

namespace tolvex {

// A text as it may go into the log, whoever wrote it (the app, Qt, a server whose text the app
// quotes). Users send their logs to support, so nothing of a secret stays in it, and it stays
// on its one line so that no text can pass for a line of the app's own:
// - every secret the app holds (HeldSecrets) becomes "***" wherever and in whichever form it
//   stands (percent-encoded, JSON-escaped, Base64, another case, broken by a line);
// - every address ("scheme://...") loses its user info, query and fragment, where links carry
//   session tokens and sign-in codes;
// - the value after a key that names a secret ("token=...", "\"password\": \"...\"", any key
//   holding "token", "password", "passwd", "secret", "private-key" or "api-key" ("X-Api-Key"),
//   and "auth", "uuid",
//   "psk", "pre-shared-key", "short-id", which carry node credentials, "jwt", "key", "sign",
//   and "code" but for a bare number; "-" and "_" and case do not count; the ":" or "=" may be
//   percent-encoded, "access_token%3D...") and the credential
//   after "Bearer" or "Basic" and a blank or tab become "***";
// - an "Authorization" field with another scheme, and a "Cookie" or "Set-Cookie" field, are
//   masked to the end of their line;
// - control characters and line breaks are escaped ("\n", "\r", "\t", "\u0000", "\u001B", the
//   Unicode line and paragraph separators, and the controls of the text's direction such as
//   "\u202E").
QString logSafeText(const QString& text);

}  // namespace tolvex
