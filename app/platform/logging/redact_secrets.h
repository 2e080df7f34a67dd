#pragma once

#include <QString>

namespace kestrova {

// Masks what would let a reader of a log line or bug report reach the user's
// NAS or account: share and handoff ids in paths, loopback session paths,
// share passwords, bearer tokens, e-mail addresses, phone numbers, key-value
// secrets, passphrases and recovery-phrase words. A pure function: redacting
// its own output changes nothing.
QString redactSecrets(const QString &text);

// Only the path rules (share ids after /api/v1/shares/, /s/ and /h/ segments
// and the share-password parameter); the first step of redactSecrets.
QString maskSecretPathSegments(const QString &text);

} // namespace kestrova
