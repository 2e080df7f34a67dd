/*
 * Checks how a handoff answer's `path` and `expires_at` are read, which base URLs count as a
 * direct-session base, and what address `HandoffUrlComposer` hands out. A NAS on its own address
 * gets its base with trailing slashes dropped, followed by the path. A loopback session base gets
 * a per-file `/h` address, but only when the P2P client has a session at that base for the link's
 * NAS and the link has an expiry. The fixture's P2P client is the same object the composer holds,
 * so sessions opened in a test are the ones the composer sees.
 */
#include "core/files/handoff_url_composer.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/scripted_p2p_client.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

TEST(HandoffUrlTest, APathMustBeginWithExactlyOneSlash)
{
    // A good path comes back unchanged, query included; the rejected answers are a
    // protocol-relative `//` path, one without a leading slash, a number, null, a missing key and
    // a non-object answer.
    EXPECT_EQ(HandoffUrl::pathOf(Json{{"path", "/api/v1/files/a/content?t=1"}}), "/api/v1/files/a/content?t=1");
    for (const Json &answer : {Json{{"path", "//evil.example/x"}}, Json{{"path", "relative"}}, Json{{"path", 7}},
                               Json{{"path", nullptr}}, Json::object(), Json::array()}) {
        SCOPED_TRACE(answer.dump());
        EXPECT_THROW(HandoffUrl::pathOf(answer), HandoffFormatError);
    }
}

TEST(HandoffUrlTest, AnExpiryIsReadWhenItIsATime)
{
    EXPECT_EQ(HandoffUrl::expiryOf(Json{{"expires_at", "2027-01-02T03:04:05Z"}}),
              Timestamp::parseIso8601(u"2027-01-02T03:04:05Z"));
    // A missing, null or unparseable expiry is simply absent, while a non-string value is a
    // decoding error rather than an absent expiry.
    EXPECT_EQ(HandoffUrl::expiryOf(Json::object()), std::nullopt);
    EXPECT_EQ(HandoffUrl::expiryOf(Json{{"expires_at", nullptr}}), std::nullopt);
    EXPECT_EQ(HandoffUrl::expiryOf(Json{{"expires_at", "soon"}}), std::nullopt);
    EXPECT_THROW(HandoffUrl::expiryOf(Json{{"expires_at", 1700000000}}), JsonDecodeError);
}

TEST(HandoffUrlTest, OnlyALoopbackAddressWithAPathIsADirectSessionBase)
{
    // Loopback by IPv4, by name or by bracketed IPv6 counts only with a non-empty path, so a bare
    // port or a lone "/" does not; a LAN or HTTPS host never counts.
    const std::pair<const char *, bool> bases[] = {
        {"http://127.0.0.1:4100/token", true}, {"http://localhost:4100/t/", true}, {"http://[::1]:4100/t", true},
        {"http://127.0.0.1:7070", false},      {"http://127.0.0.1:7070/", false},  {"http://192.168.1.5:7070/x", false},
        {"https://nas.example/token", false},  {"not a url", false},
    };
    for (const auto &[base, session] : bases) {
        SCOPED_TRACE(base);
        EXPECT_EQ(isP2pSessionBase(QString::fromUtf8(base)), session);
    }
}

class HandoffUrlComposerTest : public ::testing::Test {
protected:
    // Every link names the same file and path; the expiry, when wanted, is ten minutes past the
    // virtual clock's now.
    HandoffLink link(const QString &base, std::optional<QString> nasId = std::nullopt, bool withExpiry = true) const
    {
        HandoffLink made;
        made.baseUrl = base;
        made.fileId = QStringLiteral("file-1");
        made.nasId = std::move(nasId);
        made.path = QStringLiteral("/api/v1/files/file-1/content?t=x");
        if (withExpiry)
            made.expiresAt = clock.now() + std::chrono::minutes(10);
        return made;
    }
    // Runs the composer's task to completion and keeps only the URL.
    QString compose(HandoffLink made) const { return runTask(composer.compose(std::move(made))).url; }

    testing::VirtualClock clock;
    std::shared_ptr<testing::ScriptedP2PClient> p2p = std::make_shared<testing::ScriptedP2PClient>(clock);
    HandoffUrlComposer composer{p2p};
};

TEST_F(HandoffUrlComposerTest, ANasOnItsOwnAddressGetsItsAddressAndThePath)
{
    const QString path = QStringLiteral("/api/v1/files/file-1/content?t=x");
    for (const QString base : {"http://192.168.1.5:7070", "http://192.168.1.5:7070/", "https://nas.example//",
                               "http://127.0.0.1:7070"}) {
        SCOPED_TRACE(base.toStdString());
        QString bare = base;
        while (bare.endsWith('/'))
            bare.chop(1);
        EXPECT_EQ(compose(link(base)), bare + path);
    }
    // A composer without a P2P client still serves a NAS's own address.
    EXPECT_EQ(runTask(HandoffUrlComposer(nullptr).compose(link("http://192.168.1.5:7070/"))).url,
              "http://192.168.1.5:7070" + path);
}

TEST_F(HandoffUrlComposerTest, ADirectSessionHandsOutOnlyAPerFileAddress)
{
    // Two sessions are scripted: the default one on port 4100 and one for "nas-b" on port 4200,
    // each with its own token.
    p2p->queueConnect(testing::ScriptedP2PClient::opens(4100, "tok"));
    p2p->queueConnect(testing::ScriptedP2PClient::opens(4200, "other"));
    ASSERT_TRUE(runTask(p2p->connect({}, "access", {}, {})));
    ASSERT_TRUE(runTask(p2p->connectFor("nas-b", {}, "access", {}, {})));

    // The session's token and trailing slash are replaced by "/h" followed by the file's path.
    EXPECT_EQ(compose(link("http://127.0.0.1:4100/tok/")),
              "http://127.0.0.1:4100/h/api/v1/files/file-1/content?t=x");
    EXPECT_EQ(compose(link("http://127.0.0.1:4200/other", "nas-b")),
              "http://127.0.0.1:4200/h/api/v1/files/file-1/content?t=x");

    // Each refusal breaks one requirement: the expiry, a session for the named NAS, or a base that
    // belongs to that NAS's session.
    const HandoffLink refused[] = {
        link("http://127.0.0.1:4100/tok", std::nullopt, false), // no expiry
        link("http://127.0.0.1:4100/tok", "nas-c"),             // no session for that NAS
        link("http://127.0.0.1:4200/other"),                    // another session's base
    };
    for (const HandoffLink &each : refused) {
        SCOPED_TRACE(each.baseUrl.toStdString());
        EXPECT_THROW(compose(each), HandoffUnavailable);
    }
    // Without a P2P client no session base can be served.
    EXPECT_THROW(runTask(HandoffUrlComposer(nullptr).compose(link("http://127.0.0.1:4100/tok"))), HandoffUnavailable);
}

} // namespace
} // namespace kestrova
