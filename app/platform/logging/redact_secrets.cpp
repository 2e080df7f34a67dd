/*
 * Masks secrets in free text with regular expressions applied in a fixed order.
 * maskSecretPathSegments first masks the segment after each secret path prefix, then long paths on
 * loopback hosts, then share passwords in query strings and JSON. redactSecrets then runs the
 * content rules over that result. Each rule is a compiled pattern plus a function that builds the
 * replacement from a match, and replaceMatches applies one rule over the whole text. The patterns
 * are function-local statics built once, except the path rules, which are compiled on every call.
 */
#include "platform/logging/redact_secrets.h"

#include <QRegularExpression>

#include <functional>

namespace kestrova {
namespace {

// ECMAScript's \s (Unicode white space) and the path separators: a slash, a
// JSON-escaped slash, or its URL encoding.
const QString whitespaceChars = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
const QString space = QStringLiteral("[") + whitespaceChars + QStringLiteral("]");
const QString nonSpace = QStringLiteral("[^") + whitespaceChars + QStringLiteral("]");
const QString separator = QStringLiteral("(?:/|\\\\/|%2[Ff])");
// ECMAScript's "." without the dot-all flag.
const QString lineChar = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");

// Consecutive path segments whose following segment is masked, unless that segment is one of
// `allowed`; an empty list allows nothing.
struct SecretPathRule {
    QStringList segments;
    QStringList allowed;
};

const std::vector<SecretPathRule> &secretPathRules()
{
    static const std::vector<SecretPathRule> rules{
        {{QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("shares")},
         {QStringLiteral("user"), QStringLiteral("shared-with-me")}},
        {{QStringLiteral("s")}, {}},
        {{QStringLiteral("h")}, {}},
    };
    return rules;
}

// The pattern is checked only where Q_ASSERT_X is active; there an invalid pattern stops with its
// error text.
QRegularExpression pattern(const QString &source, bool caseInsensitive)
{
    QRegularExpression compiled(source, caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                        : QRegularExpression::NoPatternOption);
    Q_ASSERT_X(compiled.isValid(), "redactSecrets", qPrintable(compiled.errorString()));
    return compiled;
}

// Replaces every non-overlapping match, left to right, by what `replace`
// makes of it.
QString replaceMatches(const QString &text, const QRegularExpression &re,
                       const std::function<QString(const QRegularExpressionMatch &)> &replace)
{
    QString out;
    // End of the text already copied to `out`; the gap before each match is copied as is. When no
    // match ended past the start, this stays 0 and the input is returned instead of the copy.
    qsizetype copied = 0;
    auto matches = re.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        out += replace(match);
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString groupThen(const QRegularExpressionMatch &match, const QString &literal)
{
    return match.captured(1) + literal;
}

struct FixedRule {
    QRegularExpression re;
    std::function<QString(const QRegularExpressionMatch &)> replace;
};

// Keeps capture group 1, the key or prefix, and appends `literal`; the literal is held by value so
// the function outlives the argument.
std::function<QString(const QRegularExpressionMatch &)> keepGroupThen(QString literal)
{
    return [literal](const QRegularExpressionMatch &match) { return groupThen(match, literal); };
}

std::function<QString(const QRegularExpressionMatch &)> literally(QString literal)
{
    return [literal](const QRegularExpressionMatch &) { return literal; };
}

const std::vector<FixedRule> &queryPasswordRules()
{
    // Examples: "?st=abc&x=1" becomes "?st=[REDACTED]&x=1", the value ending at &, %26 or white
    // space; '"st": "abc"' becomes '"st": "[REDACTED]"', the value ending at the next quote.
    static const std::vector<FixedRule> rules{
        // "st" in a query string, also URL-encoded.
        {pattern(QStringLiteral("((?:[?&]|%3[Ff]|%26)st(?:=|%3[Dd])|(?<![A-Za-z0-9_])st%3[Dd])(?:(?!%26)[^&") +
                     whitespaceChars + QStringLiteral("])+"),
                 false),
         keepGroupThen(QStringLiteral("[REDACTED]"))},
        // "st" as a JSON member, also inside a JSON string.
        {pattern(QStringLiteral("((?<![A-Za-z0-9_])\\\\?[\"']st\\\\?[\"']") + space + QStringLiteral("*:") + space +
                     QStringLiteral("*\\\\?[\"'])(?:(?!\\\\?[\"'])") + nonSpace + QStringLiteral(")*"),
                 false),
         keepGroupThen(QStringLiteral("[REDACTED]"))},
    };
    return rules;
}

const QRegularExpression &loopbackSessionRe()
{
    static const QRegularExpression re = pattern(
        QStringLiteral("((?<![\\w.-])(?:https?(?::|%3[Aa])") + separator + separator +
            QStringLiteral(")?(?:127\\.0\\.0\\.1|localhost|\\[::1\\])(?:(?::|%3[Aa])\\d+)?") + separator +
            QStringLiteral(")[A-Za-z0-9_-]{16,}(?![A-Za-z0-9_-])"),
        true);
    return re;
}

const std::vector<FixedRule> &contentRules()
{
    // Rules run in this order, each on the output of the one before. The keyword rule also matches
    // inside longer words and rewrites the separator, so "Password: abc" becomes
    // "Password=[REDACTED]". The passphrase rule masks up to the end of the line. The phone rule
    // takes a digit, optionally after +, then seven or more digits, white space or hyphens, so
    // "12345678" is masked.
    static const std::vector<FixedRule> rules{
        {pattern(QStringLiteral("Bearer") + space + QStringLiteral("+") + nonSpace + QStringLiteral("+"), true),
         literally(QStringLiteral("Bearer [REDACTED]"))},
        {pattern(QStringLiteral("(?<![\\w.+-])[\\w.+-]+@[\\w.-]+\\.\\w{2,}"), false),
         literally(QStringLiteral("[REDACTED_EMAIL]"))},
        {pattern(QStringLiteral("\\+?\\d[\\d") + whitespaceChars + QStringLiteral("\\-]{7,}"), false),
         literally(QStringLiteral("[REDACTED_PHONE]"))},
        {pattern(QStringLiteral("(token|password|otp|code|secret|ticket)['\"]?") + space +
                     QStringLiteral("*(?:=|:|%3[Dd])") + space + QStringLiteral("*") + nonSpace + QStringLiteral("+"),
                 true),
         keepGroupThen(QStringLiteral("=[REDACTED]"))},
        {pattern(QStringLiteral("(passphrase|mnemonic|recovery") + space + QStringLiteral("*phrase)") + space +
                     QStringLiteral("*[=:]") + space + QStringLiteral("*") + lineChar + QStringLiteral("+"),
                 true),
         keepGroupThen(QStringLiteral("=[REDACTED]"))},
        {pattern(QStringLiteral("Mnemonic word \"[^\"]*\" does not exist in ") + nonSpace + QStringLiteral("+"), true),
         literally(QStringLiteral("Mnemonic word [REDACTED]"))},
        {pattern(QStringLiteral("Mnemonic checksum ") + nonSpace + QStringLiteral("+ is invalid"), true),
         literally(QStringLiteral("Mnemonic checksum [REDACTED] is invalid"))},
    };
    return rules;
}

QString applyRules(QString text, const std::vector<FixedRule> &rules)
{
    for (const FixedRule &rule : rules)
        text = replaceMatches(text, rule.re, rule.replace);
    return text;
}

QString maskPathRule(const QString &text, const SecretPathRule &rule)
{
    QStringList escaped;
    for (const QString &segment : rule.segments)
        escaped.append(QRegularExpression::escape(segment));
    // The prefix must start the text or follow a separator, so "/s/" does not match the end of
    // "files/". The masked segment stops at /, a backslash, white space or %2F.
    const auto re = pattern(QStringLiteral("(?:^|") + separator + QStringLiteral(")") + escaped.join(separator) +
                                separator + QStringLiteral("((?:(?!%2[Ff])[^/\\\\") + whitespaceChars +
                                QStringLiteral("])+)"),
                            false);
    // For "/api/v1/shares/abc/items" only "abc" becomes "<redacted>"; "/api/v1/shares/user" is
    // left whole because "user" is allowed.
    return replaceMatches(text, re, [&rule](const QRegularExpressionMatch &match) {
        const QString segment = match.captured(1);
        const QString whole = match.captured(0);
        if (rule.allowed.contains(segment))
            return whole;
        return whole.left(whole.size() - segment.size()) + QStringLiteral("<redacted>");
    });
}

} // namespace

QString maskSecretPathSegments(const QString &text)
{
    QString masked = text;
    for (const SecretPathRule &rule : secretPathRules())
        masked = maskPathRule(masked, rule);
    masked = replaceMatches(masked, loopbackSessionRe(), keepGroupThen(QStringLiteral("<redacted>")));
    return applyRules(masked, queryPasswordRules());
}

QString redactSecrets(const QString &text)
{
    if (text.isEmpty())
        return text;
    return applyRules(maskSecretPathSegments(text), contentRules());
}

} // namespace kestrova
