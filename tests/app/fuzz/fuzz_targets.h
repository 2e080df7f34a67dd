#pragma once

// Entry points shared by the libFuzzer programs and the corpus replay test:
// what the client reads from outside, each with the checks a reading must
// pass whatever the bytes. A failed check aborts (a crash to libFuzzer, a
// failed test to the replay).

#include "core/account/account_card.h"
#include "core/api/api_exception.h"
#include "core/api/jwt.h"
#include "core/api/token_pair.h"
#include "core/discovery/dns_message.h"
#include "core/http/http_error.h"
#include "core/http/sse_framer.h"
#include "core/nas/connection_profile.h"
#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova::fuzz {

inline void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// An mDNS answer: decoded or refused, and a query of its questions decodes
// to the same questions.
inline void dnsMessage(const std::uint8_t *data, std::size_t size)
{
    DnsMessage message;
    try {
        message = DnsMessage::decode(bytesOf(data, size));
    } catch (const DnsDecodeError &) {
        return;
    }
    for (const DnsRecord &record : message.allRecords()) {
        (void)record.ptrTarget();
        (void)record.srv();
        (void)record.txt();
        (void)record.a();
    }
    QByteArray query;
    try {
        query = DnsMessage::encodeQuery(message.id, message.questions);
    } catch (const DnsDecodeError &) {
        return; // a name that cannot be written back (labels of dots, too long)
    }
    const DnsMessage again = DnsMessage::decode(query);
    check(again.questions.size() == message.questions.size(), "a query of the questions decodes to as many");
    for (qsizetype i = 0; i < again.questions.size(); ++i)
        check(sameDnsName(again.questions[i].name, message.questions[i].name)
                  && again.questions[i].type == message.questions[i].type,
              "a query of the questions decodes to the same questions");
}

// A NAS event stream, in two reads cut where the first byte says: the same
// events as in one read, each a JSON object.
inline void sseFramer(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    const QByteArray body = bytesOf(data + 1, size - 1);
    const qsizetype cut = body.isEmpty() ? 0 : data[0] % (body.size() + 1);
    const auto frame = [](const std::vector<QByteArray> &reads) -> std::optional<std::vector<Json>> {
        SseFramer framer;
        std::vector<Json> events;
        try {
            for (const QByteArray &bytes : reads)
                for (Json &event : framer.feed(bytes))
                    events.push_back(std::move(event));
            framer.finish();
        } catch (const SseFramingError &) {
            return std::nullopt;
        }
        check(framer.bufferedLength() <= SseFramer::maxBufferedLength, "the framer holds at most its cap");
        return events;
    };
    const auto whole = frame({body});
    const auto split = frame({body.left(cut), body.mid(cut)});
    check(bool(whole) == bool(split), "a cut does not change whether the stream is refused");
    if (!whole)
        return;
    check(*whole == *split, "a cut does not change the events");
    for (const Json &event : *whole) {
        check(event.is_object(), "events are objects");
        (void)json::compactUtf8(event);
    }
}

// The documents of the NAS and the cloud: a connection profile, an account
// card, a token pair and an API error body, each read from the same text.
// What reads writes back to text that reads the same.
inline void jsonDocuments(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<Json> document = json::parse(text);

    if (document) {
        check(json::parse(json::compactUtf8(*document)).has_value(), "a parsed document writes back to JSON");
        try {
            const ConnectionProfile profile = ConnectionProfile::fromJson(*document);
            const std::optional<Json> written = json::parseObject(profile.toCompactJson());
            check(written.has_value(), "a profile writes JSON");
            check(ConnectionProfile::fromJson(*written).toCompactJson() == profile.toCompactJson(),
                  "a profile reads back the same");
        } catch (const JsonDecodeError &) {
        }
        try {
            const AccountCard card = AccountCard::fromDocJson(*document);
            (void)json::compactUtf8(card.toDocJson());
            const Json cached = card.toCacheJson();
            const AccountCard again = AccountCard::fromDocJson(*json::parseObject(json::compactUtf8(cached)));
            check(json::compactUtf8(again.toCacheJson()) == json::compactUtf8(cached), "a cached card reads back the same");
        } catch (const JsonDecodeError &) {
        }
        try {
            (void)TokenPair::fromJson(*document);
        } catch (const JsonDecodeError &) {
        }
    }

    // An error body as the HTTP client hands it over: decoded when it is JSON
    // (its text otherwise), or as bytes; the status from the first byte.
    const int status = size > 0 && data[0] % 2 ? 413 : 500;
    for (int shape = 0; shape < 2; ++shape) {
        HttpResponse response;
        response.statusCode = status;
        if (shape == 0 && document)
            response.data = *document;
        else if (shape == 0)
            response.data = QString::fromUtf8(text.data(), qsizetype(text.size()));
        else
            response.data = QByteArray(text.data(), qsizetype(text.size()));
        const ApiException error =
            ApiException::fromDioError(HttpError(HttpErrorType::badResponse, {}, QString(), std::move(response)));
        check(!error.code().isEmpty(), "an API error always has a code");
        (void)error.behavior();
    }
}

// Time stamps: whatever reads writes back to text that reads the same; any
// instant is written as text that reads back.
inline void timestamp(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto parsed = Timestamp::parseIso8601(text)) {
        const auto again = Timestamp::parseIso8601(parsed->toIso8601());
        check(again.has_value(), "a read time stamp writes text that reads");
        if (parsed->isUtc())
            check(*again == *parsed, "a UTC time stamp reads back the same");
    }
    if (size >= 8) {
        std::int64_t micros = 0;
        std::memcpy(&micros, data, sizeof micros);
        for (const bool utc : {true, false}) {
            const Timestamp instant = Timestamp::fromMicrosSinceEpoch(micros, utc);
            const auto read = Timestamp::parseIso8601(instant.toIso8601());
            check(read.has_value(), "any instant writes text that reads");
            if (utc)
                check(read->instant() == std::clamp(instant.instant(), Timestamp::earliestIso8601(),
                                                    Timestamp::latestIso8601()),
                      "an instant reads back as itself, or as the nearer end of the range");
        }
    }
}

// JWTs: the bytes as a whole token, and as the payload of one.
inline void jwt(const std::uint8_t *data, std::size_t size)
{
    static const Timestamp now = Timestamp::fromSecondsSinceEpoch(1'800'000'000);
    const QByteArray bytes = bytesOf(data, size);
    const QString payloadToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
                                 + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding
                                                                      | QByteArray::OmitTrailingEquals))
                                 + QStringLiteral(".sig");
    for (const QString &token : {QString::fromUtf8(bytes), payloadToken}) {
        const std::optional<Timestamp> expiry = jwtExpiry(token);
        if (expiry)
            check(expiry->microsSinceEpoch() >= 0
                      && expiry->microsSinceEpoch() <= 253'402'300'799LL * 1'000'000,
                  "an expiry lies between the epoch and the end of the year 9999");
        (void)jwtNeedsRefresh(token, now);
        (void)signInIsStale(token, now);
    }
}

} // namespace kestrova::fuzz
