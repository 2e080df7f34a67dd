/*
 * Drives the exported interface of the P2P client library through P2PLibrary: ping, connect with a
 * JSON configuration, handoff, closeFor, close and probeNAT, each answering with a JSON string.
 * The first tests need no peers and check how malformed input is refused. The end-to-end fixture
 * starts a fake signalling service and two fake STUN servers in this process, and a fake NAS as a
 * child process. It then connects, streams files through the local proxy, and checks that sessions
 * close and their threads go away.
 */
#include "p2p_library.h"

#include "p2p/child_process.h"
#include "p2p/fake_nas_routes.h"
#include "p2p/fake_signal_service.h"
#include "p2p/fake_stun_server.h"
#include "p2p/plain_http_client.h"
#include "p2p/self_signed_certificate.h"
#include "p2p/test_base64.h"
#include "support/beside_test_program.h"
#include "support/process_memory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// Freed memory waits in AddressSanitizer's quarantine (256 MiB by default)
// before reuse; a small one lets the proxy's flat memory show here too.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

namespace ksv {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::FakeNasRoutes;
using testing::P2PLibrary;
using testing::PlainHttpClient;

// 200 MiB: large enough that buffering the whole body would show in the memory check below.
constexpr std::uint64_t largeFileSize = 200ULL << 20;

P2PLibrary &library()
{
    return P2PLibrary::instance();
}

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Counts the entries of /proc/self/task, one per thread of this process, skipping "." and "..".
std::size_t threadCount()
{
    std::size_t count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

std::string contentPath(std::string_view fileId)
{
    return "/api/v1/files/" + std::string(fileId) + "/content";
}

TEST(ExportsTest, AnswersPongAndRefusesMalformedConfigurations)
{
    EXPECT_EQ(library().ping(), "pong");

    const Json invalid{{"ok", false}, {"stage", "seal"}, {"error", "invalid config JSON"}};
    // Null, empty, non-JSON, a non-object, wrong member types, a non-integer or out-of-range
    // timeout and trailing content after the object all give the same seal-stage answer.
    const char *configs[] = {nullptr,
                             "",
                             "not json",
                             "[]",
                             "{\"timeout_ms\": \"5\"}",
                             "{\"timeout_ms\": 5.5}",
                             "{\"timeout_ms\": 18446744073709551615}",
                             "{\"stun_servers\": \"127.0.0.2:3478\"}",
                             "{\"stun_servers\": [\"127.0.0.2:3478\", 7]}",
                             "{\"signal_url\": 3}",
                             "{\"session_id\": true}",
                             "{\"nas_pub\": {}} ",
                             "{} {}"};
    for (const char *config : configs) {
        SCOPED_TRACE(config ? config : "(null)");
        EXPECT_EQ(Json::parse(library().connect(config)), invalid);
    }
    // A configuration nested 100,000 levels deep is malformed like the rest.
    const std::string deep = R"({"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    EXPECT_EQ(Json::parse(library().connect(deep.c_str())), invalid);
}

TEST(ExportsTest, FailsBeforeGatheringOnABadNasKey)
{
    const std::vector<std::uint8_t> shortKey(31, 7);
    // A 31-byte key, an empty object, JSON null and a null nas_pub all fail at seal, with an empty
    // failed_at and no timing, before any gathering.
    const Json expected{{"ok", false},     {"timing", nullptr}, {"gather_degraded", false},
                        {"stage", "seal"}, {"failed_at", ""},   {"error", "p2p: bad NAS public key"}};
    for (const std::string &config :
         {Json{{"nas_pub", testing::toBase64(shortKey)}, {"timeout_ms", 0}}.dump(), std::string("{}"),
          std::string("null"), Json{{"nas_pub", nullptr}, {"session_id", nullptr}}.dump()}) {
        SCOPED_TRACE(config);
        EXPECT_EQ(Json::parse(library().connect(config.c_str())), expected);
    }
}

TEST(ExportsTest, HandoffChecksTheFileIdBeforeTheSession)
{
    const std::string id(FakeNasRoutes::smallFileId);
    const std::int64_t later = unixNow() + 3600;
    // "invalid file id" is reported even for an unknown session, so the id is checked first; an id
    // that passes gets "no session", even with an INT64_MAX expiry.
    EXPECT_EQ(Json::parse(library().handoff("no-such-session", "not-a-uuid", later)),
              (Json{{"ok", false}, {"error", "invalid file id"}}));
    EXPECT_EQ(Json::parse(library().handoff(nullptr, nullptr, later)),
              (Json{{"ok", false}, {"error", "invalid file id"}}));
    EXPECT_EQ(Json::parse(library().handoff("no-such-session", id.c_str(), later)),
              (Json{{"ok", false}, {"error", "no session"}}));
    EXPECT_EQ(Json::parse(library().handoff(nullptr, id.c_str(), INT64_MAX)),
              (Json{{"ok", false}, {"error", "no session"}}));
    library().closeFor(nullptr); // an unknown key does nothing
    library().closeFor("no-such-session");
}

// The signalling service and both built-in STUN servers in this process, the
// NAS in a process of its own with a 200 MiB file.
class ExportsEndToEndTest : public ::testing::Test {
protected:
    // Built once for all tests of the suite; the signalling key carries the process id.
    static void SetUpTestSuite()
    {
        signalKey = new std::string("sk_live_e2e_" + std::to_string(::getpid()));
        service = new testing::FakeSignalService(*signalKey);
        stunA = new testing::FakeStunServer("127.0.0.2", 3478);
        stunB = new testing::FakeStunServer("127.0.0.3", 3478);
        nasProcess = new testing::ChildProcess(
            kestrova::testing::besideTestProgram(KSV_FAKE_NAS_PEER_PROGRAM), {"serve", service->origin(), *signalKey, std::to_string(largeFileSize)});
        // The NAS child prints its public key and then its certificate pin, each after a prefix
        // that substr removes: the 11 characters of "public_key " and the 4 of "pin ".
        const auto keyLine = nasProcess->readLine(10s);
        const auto pinLine = nasProcess->readLine(10s);
        ASSERT_TRUE(keyLine && keyLine->rfind("public_key ", 0) == 0);
        ASSERT_TRUE(pinLine && pinLine->rfind("pin ", 0) == 0);
        nasKey = new std::string(keyLine->substr(11));
        nasPin = new std::string(pinLine->substr(4));
    }

    // Sessions are closed before the NAS and the servers they use are deleted.
    static void TearDownTestSuite()
    {
        library().close();
        delete nasProcess;
        delete stunB;
        delete stunA;
        delete service;
        delete nasKey;
        delete nasPin;
        delete signalKey;
    }

    // Each test starts without sessions left over by the one before.
    void TearDown() override { library().close(); }

    // The complete configuration for the fake peers, with a 10-second timeout and the given
    // session key.
    static Json config(const std::string &sessionKey)
    {
        return Json{{"signal_url", service->origin()}, {"signal_key", *signalKey}, {"nas_pub", *nasKey},
                    {"cert_fingerprint", *nasPin},     {"jwt", "nas-access-token"}, {"timeout_ms", 10000},
                    {"session_id", sessionKey}};
    }

    static Json connect(const Json &cfg) { return Json::parse(library().connect(cfg.dump().c_str())); }

    // Targets of every DELETE request the signalling service has received, in order.
    static std::vector<std::string> deletes()
    {
        std::vector<std::string> targets;
        for (const auto &request : service->requests()) {
            if (request.method == "DELETE")
                targets.push_back(request.target);
        }
        return targets;
    }

    static inline std::string *signalKey = nullptr;
    static inline testing::FakeSignalService *service = nullptr;
    static inline testing::FakeStunServer *stunA = nullptr;
    static inline testing::FakeStunServer *stunB = nullptr;
    static inline testing::ChildProcess *nasProcess = nullptr;
    static inline std::string *nasKey = nullptr;
    static inline std::string *nasPin = nullptr;
};

TEST_F(ExportsEndToEndTest, ConnectsAndServesTheNasOnLoopbackWithHandoffs)
{
    // No "stun_servers": the built-in list, the fake servers on the fixed ports.
    Json cfg = config("");
    // Without session_id the session is kept under the empty key, which handoff and closeFor use
    // below.
    cfg.erase("session_id");
    const int stunRequests = stunA->requestCount() + stunB->requestCount();
    const Json result = connect(cfg);
    ASSERT_EQ(result["ok"], true) << result.dump();
    EXPECT_GT(stunA->requestCount() + stunB->requestCount(), stunRequests);
    EXPECT_EQ(result["gather_degraded"], false);
    const std::string token = result["path_token"];
    EXPECT_EQ(token.size(), 22u);
    std::vector<std::string> stages;
    // Every stage of the connection reports its time as whole milliseconds.
    for (const auto &[stage, millis] : result["timing"].items()) {
        stages.push_back(stage);
        EXPECT_TRUE(millis.is_number_integer());
    }
    std::sort(stages.begin(), stages.end()); // key order carries no meaning
    EXPECT_EQ(stages, (std::vector<std::string>{"await_answer", "dial", "gather", "loopback", "offer", "open_answer",
                                                "punch", "seal"}));
    const std::uint16_t port = result["port"];
    const std::string base = "/" + token;

    PlainHttpClient client(port);
    const auto health = client.request("GET", base + "/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(Json::parse(health->body)["device_id"], "nas-fake-0001");
    const auto listing = client.request("GET", base + "/api/v1/files");
    ASSERT_TRUE(listing);
    // The second listing item is the large file that the NAS child serves.
    EXPECT_EQ(Json::parse(listing->body)["items"][1]["size"], largeFileSize);

    // 200 MiB through the proxy: every byte checked, the process's memory flat.
    const std::string large = base + contentPath(FakeNasRoutes::largeFileId);
    std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak at the current size
    const std::uint64_t before = kestrova::testing::processMemoryKiB("VmRSS");
    std::uint64_t offset = 0;
    bool same = true;
    // A piece may span several runs of the expected content, so it is compared run by run at the
    // running offset.
    const auto whole = client.request("GET", large, {}, {}, [&](std::string_view piece) {
        while (!piece.empty()) {
            const auto run = FakeNasRoutes::fileRun(offset, piece.size());
            same = same && std::memcmp(run.data(), piece.data(), run.size()) == 0;
            offset += run.size();
            piece.remove_prefix(run.size());
        }
    });
    const std::uint64_t peak = kestrova::testing::processMemoryKiB("VmHWM");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->bodyBytes, largeFileSize);
    EXPECT_TRUE(same);
    // min keeps the difference from wrapping below zero if the peak were lower; 64 * 1024 KiB
    // allows 64 MiB of growth for a 200 MiB body.
    EXPECT_LT(peak - std::min(peak, before), 64u * 1024) << "peak " << peak << " KiB, before " << before << " KiB";

    // A suffix range asks for the last 4096 bytes and gets a 206 partial answer holding exactly
    // those bytes.
    const auto range = client.request("GET", large, {{"Range", "bytes=-4096"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    const auto tail = FakeNasRoutes::fileRun(largeFileSize - 4096, 4096);
    ASSERT_EQ(range->body.size(), 4096u);
    EXPECT_EQ(std::memcmp(range->body.data(), tail.data(), tail.size()), 0);

    // A handoff: one file, GET and HEAD, without the token; it expires.
    const std::string upperId = "3F2A9C4E-8B1D-4E6F-9A2B-5C7D8E9F0A1B";
    // An upper-case id is taken, and the expiry lies ten hours ahead.
    const Json handoff = Json::parse(library().handoff("", upperId.c_str(), unixNow() + 10 * 3600));
    ASSERT_EQ(handoff["ok"], true) << handoff.dump();
    const std::string path = handoff["path"];
    // The handoff path is three characters longer than a 22-character path token.
    EXPECT_EQ(path.size(), 3u + 22u);
    PlainHttpClient player(port);
    const auto file = player.request("GET", path + contentPath(FakeNasRoutes::smallFileId));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->bodyBytes, FakeNasRoutes::smallFileSize);
    // The handoff path serves file content only; the health route under it answers 404.
    EXPECT_EQ(player.request("GET", path + "/api/v1/health")->status, 404);
    // An expiry already in the past is refused as expired.
    EXPECT_EQ(Json::parse(library().handoff("", upperId.c_str(), unixNow() - 1)),
              (Json{{"ok", false}, {"error", "expired"}}));

    // Closing the empty key ends the listener, and handoffs for it then find no session.
    library().closeFor("");
    EXPECT_FALSE(PlainHttpClient(port).connected());
    EXPECT_EQ(Json::parse(library().handoff("", upperId.c_str(), unixNow() + 60)),
              (Json{{"ok", false}, {"error", "no session"}}));
}

TEST_F(ExportsEndToEndTest, ReplacesASessionUnderItsKeyAndClosesEveryOne)
{
    // Warm up: the first connect of the process starts what stays (the resolver's thread).
    ASSERT_EQ(connect(config("warm-up"))["ok"], true);
    library().close();
    // Threads are counted after the warm-up, so only threads started by the sessions below could
    // be left over.
    const std::size_t threads = threadCount();

    const Json first = connect(config("a"));
    ASSERT_EQ(first["ok"], true) << first.dump();
    // A second connect under key "a" replaces the first, whose port then refuses connections.
    const Json second = connect(config("a"));
    ASSERT_EQ(second["ok"], true) << second.dump();
    EXPECT_FALSE(PlainHttpClient(first["port"]).connected()); // replaced, so closed

    Json noStun = config("b");
    // An empty stun_servers list gathers without STUN and sends no requests, yet is still not
    // reported as degraded.
    noStun["stun_servers"] = Json::array();
    const int stunRequests = stunA->requestCount() + stunB->requestCount();
    const Json other = connect(noStun);
    ASSERT_EQ(other["ok"], true) << other.dump();
    EXPECT_EQ(other["gather_degraded"], false);
    EXPECT_EQ(stunA->requestCount() + stunB->requestCount(), stunRequests);

    for (const Json *session : {&second, &other}) {
        PlainHttpClient client((*session)["port"]);
        EXPECT_EQ(client.request("GET", "/" + (*session)["path_token"].get<std::string>() + "/api/v1/health")->status,
                  200);
    }
    library().close();
    EXPECT_FALSE(PlainHttpClient(second["port"]).connected());
    EXPECT_FALSE(PlainHttpClient(other["port"]).connected());
    const std::string id(FakeNasRoutes::smallFileId);
    for (const char *key : {"a", "b"})
        EXPECT_EQ(Json::parse(library().handoff(key, id.c_str(), unixNow() + 60))["error"], "no session");
    // close ends every session and the threads those sessions started.
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(ExportsEndToEndTest, RefusesANasWhoseKeyIsNotThePinnedOne)
{
    const testing::SelfSignedCertificate stranger;
    Json cfg = config("pinned");
    // The pin of an unrelated certificate makes the NAS's own certificate fail the check during
    // dial.
    cfg["cert_fingerprint"] = stranger.pin();
    const std::size_t deletesBefore = deletes().size();
    const Json result = connect(cfg);
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["stage"], "dial");
    EXPECT_EQ(result["failed_at"], "dial");
    EXPECT_NE(result["error"].get<std::string>().find("p2p: certificate pin mismatch"), std::string::npos)
        << result.dump();
    // Six of the eight stage timings are reported when dial fails.
    EXPECT_EQ(result["timing"].size(), 6u);
    // The failed connect sends one DELETE to the signalling service.
    EXPECT_EQ(deletes().size(), deletesBefore + 1);
    EXPECT_EQ(Json::parse(library().handoff("pinned", std::string(FakeNasRoutes::smallFileId).c_str(), unixNow() + 60))
                  ["error"],
              "no session");
}

TEST_F(ExportsEndToEndTest, ProbesTheNatWithTheBuiltInServers)
{
    EXPECT_EQ(Json::parse(library().probeNAT()), (Json{{"nat_type", "endpoint_independent"}}));
    // With the fake servers as they start, the NAT reads as endpoint_independent; once stunB
    // reports a mapped endpoint of its own, the two answers differ and the type becomes symmetric.
    stunB->reportMapped({boost::asio::ip::make_address("127.0.0.1"), 40000});
    EXPECT_EQ(Json::parse(library().probeNAT()), (Json{{"nat_type", "symmetric"}}));
}

} // namespace
} // namespace ksv
