/*
 * Tests reading a claim code out of scanned QR text, parsing the JSON claim payload, and building
 * that payload from local claim info. Cases run through table loops with SCOPED_TRACE, so a
 * failure names its input. The last test round-trips a built payload through the parser to show
 * that the writer and the reader agree.
 */
#include "core/discovery/claim_qr.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ClaimCodeFromQr, ReadsSixDigitsClaimObjectsAndLinks)
{
    struct Case {
        const char *text;
        std::optional<QString> code;
    };
    // Accepts exactly six digits after trimming, a JSON object whose claim_code is a string or a
    // number, or a link with a non-empty code query value; wrong lengths, letters, truncated JSON,
    // an empty or missing code and free text give nullopt.
    const Case cases[] = {
        {" 123456 ", QStringLiteral("123456")},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"12345a", std::nullopt},
        {R"({"device_id":"d1","ip":"192.168.1.20","port":7070,"claim_code":"654321"})", QStringLiteral("654321")},
        {R"({"claim_code":987654})", QStringLiteral("987654")},
        {R"({"device_id":"d1","ip":"192.168.1.20"})", std::nullopt},
        {R"({"claim_code":)", std::nullopt},
        {"kestrova://claim?code=246810&ip=10.0.0.2", QStringLiteral("246810")},
        {"https://kestrova.example/claim?code=", std::nullopt},
        {"https://kestrova.example/claim", std::nullopt},
        {"not a code", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // SCOPED_TRACE adds the raw text to any failure inside this iteration.
        EXPECT_EQ(claimCodeFromQr(QString::fromUtf8(c.text)), c.code);
    }
}

TEST(ParseQrClaimPayload, CoercesThePortAndKeepsOnlyWhatIsPresent)
{
    struct Case {
        const char *text;
        std::optional<int> port;
    };
    // A numeric string port is parsed, a fractional number is truncated (7070.9 gives 7070), and
    // non-numeric text or a missing key leaves the port unset.
    const Case cases[] = {
        {R"({"claim_code":"111111","port":"7070"})", 7070},
        {R"({"claim_code":"111111","port":7070.9})", 7070},
        {R"({"claim_code":"111111","port":"seven"})", std::nullopt},
        {R"({"claim_code":"111111"})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QrClaimPayload> payload = parseQrClaimPayload(QString::fromUtf8(c.text));
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->claimCode, QStringLiteral("111111"));
        EXPECT_EQ(payload->port, c.port);
        // Keys absent from the JSON stay unset and are never filled with defaults.
        EXPECT_FALSE(payload->deviceId);
        EXPECT_FALSE(payload->ip);
    }
    // A JSON array is not an object, so no payload comes back.
    EXPECT_FALSE(parseQrClaimPayload(QStringLiteral("[1,2]")));
}

TEST(ClaimQrPayload, NeedsAddressPortAndCodeAndKeepsItsKeyOrder)
{
    LocalClaimInfo info;
    info.status = QStringLiteral("unclaimed");
    info.deviceId = QStringLiteral("nas-9");
    info.lanIp = QStringLiteral("192.168.1.20");
    info.port = 7071;
    info.claimCode = QStringLiteral("482913");
    const std::optional<Json> payload = claimQrPayload(info);
    ASSERT_TRUE(payload);
    // The compact output keeps the key order device_id, ip, port, claim_code.
    EXPECT_EQ(json::compact(*payload),
              QStringLiteral(R"({"device_id":"nas-9","ip":"192.168.1.20","port":7071,"claim_code":"482913"})"));
    // What the code reads back as.
    EXPECT_EQ(parseQrClaimPayload(json::compact(*payload)),
              (QrClaimPayload{QStringLiteral("482913"), QStringLiteral("nas-9"), QStringLiteral("192.168.1.20"), 7071}));

    // Each copy lacks exactly one of address, port and code, and any one missing gives no payload.
    LocalClaimInfo noAddress = info;
    noAddress.lanIp = QString();
    LocalClaimInfo noPort = info;
    // The port is optional, so reset() clears it instead of setting 0.
    noPort.port.reset();
    LocalClaimInfo noCode = info;
    noCode.claimCode = QString();
    for (const LocalClaimInfo &incomplete : {noAddress, noPort, noCode})
        EXPECT_FALSE(claimQrPayload(incomplete));
}

} // namespace
} // namespace kestrova
