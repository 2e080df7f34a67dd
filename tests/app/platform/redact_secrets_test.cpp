/*
 * Checks redactSecrets, which masks secrets in log text. It covers bearer tokens; secret path
 * segments of share, public-link, handoff and loopback-session URLs; share passwords in queries
 * and JSON; e-mail addresses; phone-like digit runs; and key-value pairs with secret-sounding keys
 * or recovery words. It handles these in plain, URL-encoded or JSON-escaped form. One table drives
 * two tests: the exact output for each case, and that redacting that output again changes nothing.
 * maskSecretPathSegments is checked on its own.
 */
#include "platform/logging/redact_secrets.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct RedactionCase {
    const char *what;
    QString input;
    QString expected;
};

const std::vector<RedactionCase> &redactionCases()
{
    // The expected outputs fix exact behavior. A 16-character loopback segment is masked while a
    // 15-character one stays. A masked public-link segment also loses its query. The phone pattern
    // swallows the trailing space and matches dates too. Lower-case bearer becomes "Bearer".
    // Key-value forms with a colon, spaces, JSON quotes or an encoded equals sign are rewritten as
    // key=[REDACTED].
    static const std::vector<RedactionCase> cases{
        {"empty", QString(), QString()},
        {"no secret", QStringLiteral("Opened folder Photos in 84 ms"), QStringLiteral("Opened folder Photos in 84 ms")},
        {"bearer header", QStringLiteral("Authorization: Bearer eyJhbGciOi.abc.def"),
         QStringLiteral("Authorization: Bearer [REDACTED]")},
        {"bearer lower case, many spaces", QStringLiteral("bearer    abc123"), QStringLiteral("Bearer [REDACTED]")},
        {"shares listing stays", QStringLiteral("GET /api/v1/shares/shared-with-me"),
         QStringLiteral("GET /api/v1/shares/shared-with-me")},
        {"own shares stay", QStringLiteral("GET /api/v1/shares/user"), QStringLiteral("GET /api/v1/shares/user")},
        {"share id", QStringLiteral("GET /api/v1/shares/sh_8f2k1x/files?page=2"),
         QStringLiteral("GET /api/v1/shares/<redacted>/files?page=2")},
        {"share id in escaped JSON", QStringLiteral(R"({"url":"\/api\/v1\/shares\/sh_8f2k1x\/files"})"),
         QStringLiteral(R"({"url":"\/api\/v1\/shares\/<redacted>\/files"})")},
        {"share id URL-encoded", QStringLiteral("next=%2Fapi%2Fv1%2Fshares%2Fsh_8f2k1x%2Ffiles"),
         QStringLiteral("next=%2Fapi%2Fv1%2Fshares%2F<redacted>%2Ffiles")},
        {"public link", QStringLiteral("https://nas.example/s/Xy12abQ?x=1 opened"),
         QStringLiteral("https://nas.example/s/<redacted> opened")},
        {"handoff path", QStringLiteral("GET /h/handoff-key-1"), QStringLiteral("GET /h/<redacted>")},
        {"loopback session", QStringLiteral("open http://127.0.0.1:51234/AbCdEfGhIjKlMnOp/file.pdf"),
         QStringLiteral("open http://127.0.0.1:51234/<redacted>/file.pdf")},
        {"loopback session of 15 stays", QStringLiteral("open http://localhost:8080/AbCdEfGhIjKlMnO/x"),
         QStringLiteral("open http://localhost:8080/AbCdEfGhIjKlMnO/x")},
        {"loopback without scheme", QStringLiteral("proxy [::1]:9000/0123456789abcdef_-"),
         QStringLiteral("proxy [::1]:9000/<redacted>")},
        {"share password in query", QStringLiteral("GET /files?a=1&st=pa55word&b=2"),
         QStringLiteral("GET /files?a=1&st=[REDACTED]&b=2")},
        {"share password URL-encoded", QStringLiteral("next=%2Ffiles%3Fst%3Dpa55%26b%3D2"),
         QStringLiteral("next=%2Ffiles%3Fst%3D[REDACTED]%26b%3D2")},
        {"share password as JSON member", QStringLiteral(R"(body {"st": "hunter2", "x": 1})"),
         QStringLiteral(R"(body {"st": "[REDACTED]", "x": 1})")},
        {"share password in nested JSON", QStringLiteral(R"("{\"st\":\"hunter2\"}")"),
         QStringLiteral(R"("{\"st\":\"[REDACTED]\"}")")},
        {"e-mail", QStringLiteral("Invite sent to ana.lima+nas@example.org today"),
         QStringLiteral("Invite sent to [REDACTED_EMAIL] today")},
        {"phone takes trailing space", QStringLiteral("call 12345678 now"), QStringLiteral("call [REDACTED_PHONE]now")},
        {"phone with plus and dashes", QStringLiteral("sms to +351 912-345-678"),
         QStringLiteral("sms to [REDACTED_PHONE]")},
        {"date counts as phone", QStringLiteral("on 2025-03-07"), QStringLiteral("on [REDACTED_PHONE]")},
        {"access token pair", QStringLiteral("access_token=abc.def more words"),
         QStringLiteral("access_token=[REDACTED] more words")},
        {"password as JSON member", QStringLiteral(R"("password": "hunter2")"),
         QStringLiteral(R"("password=[REDACTED])")},
        {"otp with colon", QStringLiteral("OTP: 123456"), QStringLiteral("OTP=[REDACTED]")},
        {"qrcode ends in code", QStringLiteral("qrcode=XYZ"), QStringLiteral("qrcode=[REDACTED]")},
        {"encoded equals", QStringLiteral("secret%3Dabc"), QStringLiteral("secret=[REDACTED]")},
        {"recovery phrase", QStringLiteral("Recovery phrase: apple banana cherry\nnext line"),
         QStringLiteral("Recovery phrase=[REDACTED]\nnext line")},
        {"passphrase", QStringLiteral("passphrase = correct horse"), QStringLiteral("passphrase=[REDACTED]")},
        {"unknown recovery word", QStringLiteral("Mnemonic word \"zebrax\" does not exist in english list"),
         QStringLiteral("Mnemonic word [REDACTED] list")},
        {"checksum", QStringLiteral("mnemonic checksum 1f2e is invalid"),
         QStringLiteral("Mnemonic checksum [REDACTED] is invalid")},
    };
    // Static, so the table is built once and both tests share it.
    return cases;
}

TEST(RedactSecretsTest, MasksEachKindOfSecret)
{
    for (const RedactionCase &c : redactionCases())
        EXPECT_EQ(redactSecrets(c.input), c.expected) << c.what;
}

TEST(RedactSecretsTest, RedactingTwiceChangesNothing)
{
    for (const RedactionCase &c : redactionCases()) {
        const QString once = redactSecrets(c.input);
        // The masks themselves, [REDACTED] and <redacted>, must never match a pattern again.
        EXPECT_EQ(redactSecrets(once), once) << c.what;
    }
}

TEST(RedactSecretsTest, PathMaskingLeavesOtherSecretsToTheFullFilter)
{
    // For a public link the query goes with the masked segment, but the bearer token is left for
    // redactSecrets to mask.
    EXPECT_EQ(maskSecretPathSegments(QStringLiteral("/s/abc?st=x Bearer t")),
              QStringLiteral("/s/<redacted> Bearer t"));
    // On other paths only the share password parameter is masked, and the rest of the query stays.
    EXPECT_EQ(maskSecretPathSegments(QStringLiteral("GET /x?st=pw&y=1")), QStringLiteral("GET /x?st=[REDACTED]&y=1"));
}

} // namespace
} // namespace kestrova
