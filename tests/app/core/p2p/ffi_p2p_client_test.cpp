/*
 * Exercises FfiP2PClient against a copy of a scripted native library placed in a temporary program
 * folder. Each test writes the library's answers through StubLibrary::script, drives the client
 * through runTask, then checks what the client recorded per key: session, failure, timing and
 * diagnostic. It also reads back what the library received through StubLibrary::calls. StubLibrary
 * opens the very file the client loads, so scripting and the call log reach the loaded copy the
 * client talks to. The tests cover a missing library, connect answers with and without a session,
 * closing, handoff paths, NAT probing and a library lacking optional exports.
 */
#include "core/p2p/ffi_p2p_client.h"
#include "core/p2p/p2p_ffi.h"
#include "support/beside_test_program.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace kestrova {
namespace {

using testing::runTask;

// Shared by every connect. Its key, pin and signal-key strings reappear as nas_pub,
// cert_fingerprint and signal_key in the connect document checked in
// SessionsAndTheConnectDocument.
const P2PDetails details{true, QStringLiteral("nas-public-key"), QStringLiteral("sha256/pin"), QStringLiteral("signal-key")};

QString builtStub(const char *relativePath)
{
    // Resolves the built library from the path relative to the running test program.
    return QString::fromStdString(testing::besideTestProgram(relativePath));
}

// A program folder holding a copy of a stand-in library, scripted through
// the same loaded copy the client opens.
class StubLibrary {
public:
    // Makes the subfolder, copies the built library into it under P2PFfi::libraryFileName(), then
    // dlopens that path. A subfolder of "." puts the file at the top of the program folder. The
    // copy's result is not checked, so a failed copy shows up only as a missing symbol later.
    explicit StubLibrary(const char *built, const QString &subfolder = QStringLiteral("native"))
    {
        QDir(dir.path()).mkpath(subfolder);
        path = QDir(dir.path()).filePath(subfolder + QLatin1Char('/') + P2PFfi::libraryFileName());
        QFile::copy(builtStub(built), path);
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    }
    void script(const Json &answers)
    {
        // Keys such as "connect", "handoff" and "nat" map to the raw answer text the matching
        // export returns next.
        reinterpret_cast<void (*)(const char *)>(dlsym(handle, "KsvStubScript"))(answers.dump().c_str());
    }
    Json calls()
    {
        // The text is allocated by the library and released here with std::free once parsed. The
        // tests expect its "outstanding" entry to be 0 after each sequence.
        char *text = reinterpret_cast<char *(*)()>(dlsym(handle, "KsvStubCalls"))();
        Json parsed = Json::parse(text);
        std::free(text);
        return parsed;
    }

    // Declared first, so the temporary folder exists before the constructor body builds path
    // inside it.
    QTemporaryDir dir;
    QString path;
    void *handle = nullptr;
};

// Sends "access" as the jwt and nullopt for both optional tokens. The default key is the empty
// string, which the client accepts as an ordinary session key.
std::optional<P2PSession> connect(FfiP2PClient &client, const QString &key = {})
{
    return runTask(client.connectFor(key, details, QStringLiteral("access"), std::nullopt, std::nullopt));
}

TEST(FfiP2PClientTest, MissingLibraryMakesDirectSessionsUnavailable)
{
    // The program folder stays empty, so the client has no library to load from it.
    QTemporaryDir program;
    // A copy in the working directory or its "native" folder is never taken.
    QTemporaryDir working;
    QDir(working.path()).mkpath("native");
    QFile::copy(builtStub(KSV_STUB_FULL), QDir(working.path()).filePath("native/" + P2PFfi::libraryFileName()));
    QFile::copy(builtStub(KSV_STUB_FULL), QDir(working.path()).filePath(P2PFfi::libraryFileName()));
    const QString previous = QDir::currentPath();
    // Switching the working directory before the client is built means any working-directory
    // lookup would find the copies.
    QDir::setCurrent(working.path());

    FfiP2PClient client(program.path(), QStringLiteral("http://127.0.0.1:9"));
    EXPECT_FALSE(connect(client, "nas-2"));
    // Restored right after the connect attempt so the remaining checks and later tests run from
    // the usual directory.
    QDir::setCurrent(previous);
    EXPECT_EQ(client.lastFailureFor("nas-2"), P2PFailure::unavailable);
    EXPECT_TRUE(client.libraryMissing());
    // The diagnostic starts with this prefix, followed by the loader's reason.
    EXPECT_TRUE(client.lastDiagnostic().value_or("").startsWith("library will not load: "));
    // NAT probing fails too when no library loaded.
    EXPECT_FALSE(runTask(client.probeNat()));
    runTask(client.closeAll()); // swallowed
}

TEST(FfiP2PClientTest, SessionsAndTheConnectDocument)
{
    // The library is found both at the top of the program folder and in its "native" folder.
    for (const QString subfolder : {".", "native"}) {
        StubLibrary library(KSV_STUB_FULL, subfolder);
        // The timing entry "odd" is not a number and is dropped, as the stages check below shows.
        library.script({{"connect", R"({"ok":true,"port":4711,"path_token":"tok","gather_degraded":true,)"
                                    R"("timing":{"gather":12,"seal":1,"odd":"x"}})"}});
        FfiP2PClient client(library.dir.path(), QStringLiteral("https://cloud.test"));
        // The id token becomes firebase_id_token. The empty last argument adds no field to the
        // connect document.
        const auto session =
            runTask(client.connectFor("nas-2", details, "access", QStringLiteral("id-token"), QString()));
        ASSERT_TRUE(session) << subfolder.toStdString();
        EXPECT_EQ(session->loopbackBase(), "http://127.0.0.1:4711/tok");
        EXPECT_EQ(client.sessionFor("nas-2"), session);
        // Only "nas-2" connected, so the empty key has no session.
        EXPECT_FALSE(client.sessionFor(""));
        const auto timing = client.lastTimingFor("nas-2");
        ASSERT_TRUE(timing);
        EXPECT_EQ(timing->stages, (std::vector<std::pair<QString, qint64>>{{"gather", 12}, {"seal", 1}}));
        EXPECT_TRUE(timing->gatherDegraded);
        // The answer had no failed_at, so none is recorded.
        EXPECT_FALSE(timing->failedAt);

        // The first connect call holds the JSON text the client sent. The session id comes from
        // the key, signal_url from the constructor's URL and jwt from the access token.
        const Json calls = library.calls();
        EXPECT_EQ(Json::parse(calls["connect"][0].get<std::string>()),
                  (Json{{"session_id", "nas-2"},
                        {"signal_url", "https://cloud.test"},
                        {"signal_key", "signal-key"},
                        {"nas_pub", "nas-public-key"},
                        {"cert_fingerprint", "sha256/pin"},
                        {"jwt", "access"},
                        {"firebase_id_token", "id-token"}}));
        EXPECT_EQ(calls["outstanding"], 0);
        EXPECT_FALSE(client.libraryMissing());
    }
}

TEST(FfiP2PClientTest, ResultsThatGiveNoSession)
{
    StubLibrary library(KSV_STUB_FULL);
    FfiP2PClient client(library.dir.path(), QString());
    // A first good session on port 1 lets each failure below show that it leaves an earlier
    // session recorded.
    library.script({{"connect", R"({"ok":true,"port":1,"path_token":"t"})"}});
    ASSERT_TRUE(connect(client));

    // A port given as text, an empty path_token, or ok:false with no stage or the "loopback" stage
    // counts as invalid. The "proxy" and "punch" stages map to their own failures. A null or empty
    // timing records no timing.
    const struct {
        const char *answer;
        P2PFailure failure;
    } cases[] = {
        {R"({"ok":true,"port":"4711","path_token":"tok"})", P2PFailure::invalid},
        {R"({"ok":true,"port":4711,"path_token":""})", P2PFailure::invalid},
        {R"({"ok":false,"stage":"loopback"})", P2PFailure::invalid},
        {R"({"ok":false})", P2PFailure::invalid},
        {R"({"ok":false,"stage":"proxy","timing":null})", P2PFailure::proxy},
        {R"({"ok":false,"stage":"punch","timing":{}})", P2PFailure::punch},
    };
    for (const auto &c : cases) {
        library.script({{"connect", c.answer}});
        EXPECT_FALSE(connect(client)) << c.answer;
        EXPECT_EQ(client.lastFailureFor(""), c.failure) << c.answer;
        EXPECT_FALSE(client.lastTimingFor("")) << c.answer;
        EXPECT_EQ(client.sessionFor("")->port, 1); // an earlier session stays recorded
    }
    // A failure answer with failed_at and timing still records the timing, with failedAt taken
    // from the answer.
    library.script({{"connect", R"({"ok":false,"stage":"dial","failed_at":"dial","timing":{"gather":3}})"}});
    connect(client);
    EXPECT_EQ(client.lastTimingFor("")->failedAt, "dial");

    // An answer that is not JSON: the library loads, the failure came later.
    library.script({{"connect", "not json"}});
    EXPECT_FALSE(connect(client));
    EXPECT_EQ(client.lastFailureFor(""), P2PFailure::unavailable);
    EXPECT_FALSE(client.libraryMissing());
    // The exact diagnostic names the JSON decode error.
    EXPECT_EQ(client.lastDiagnostic(), "library loaded; failure came later: JsonDecodeError");
    // Even after a decode failure the library reports no outstanding results.
    EXPECT_EQ(library.calls()["outstanding"], 0);
}

TEST(FfiP2PClientTest, ClosingSessions)
{
    StubLibrary library(KSV_STUB_FULL);
    FfiP2PClient client(library.dir.path(), QString());
    // A connect that fails leaves no session under "failed", only a failure record.
    library.script({{"connect", R"({"ok":false,"stage":"signal","timing":{"gather":1}})"}});
    connect(client, "failed");
    // Closing a key without a session calls no library close_for and keeps its failure record.
    runTask(client.closeFor("failed"));
    EXPECT_TRUE(library.calls()["close_for"].empty());
    EXPECT_TRUE(client.lastFailureFor("failed"));

    library.script({{"connect", R"({"ok":true,"port":5,"path_token":"t"})"}});
    connect(client, "");
    connect(client, "nas-3");
    // Closing one key passes that key to close_for once and drops only its session.
    runTask(client.closeFor(""));
    EXPECT_EQ(library.calls()["close_for"], Json::array({""}));
    EXPECT_FALSE(client.sessionFor(""));
    EXPECT_TRUE(client.sessionFor("nas-3"));

    // closeAll calls the library's close once and clears every key's session, failure and timing.
    runTask(client.closeAll());
    EXPECT_EQ(library.calls()["close"], 1);
    EXPECT_FALSE(client.sessionFor("nas-3"));
    EXPECT_FALSE(client.lastFailureFor("failed"));
    EXPECT_FALSE(client.lastTimingFor("failed"));
}

TEST(FfiP2PClientTest, HandoffBasesAndNatType)
{
    StubLibrary library(KSV_STUB_FULL);
    FfiP2PClient client(library.dir.path(), QString());
    const auto expiry = Timestamp::fromSecondsSinceEpoch(1'800'000'000);
    // Without a session for the key, no handoff call reaches the library.
    EXPECT_FALSE(runTask(client.handoffBase("", "file-1", expiry)));
    EXPECT_TRUE(library.calls()["handoff"].empty());

    library.script({{"connect", R"({"ok":true,"port":6000,"path_token":"t"})"}});
    connect(client);
    // Exactly 22 letters, digits, '_' or '-' after "/h/" are accepted. Cases with 21 or 23
    // characters, a '+' or an inner '/' are refused.
    const QString key22 = QStringLiteral("abcdefghij_-KLMNOP0123");
    const struct {
        QString path;
        bool accepted;
    } cases[] = {
        {"/h/" + key22, true},
        {"/h/" + key22.left(21), false},
        {"/h/" + key22 + "x", false},
        {"/h/abcdefghij+-KLMNOP0123", false},
        {"/h/abcdefghij/-KLMNOP0123", false},
    };
    for (const auto &c : cases) {
        library.script({{"handoff", Json{{"ok", true}, {"path", json::utf8(c.path)}}.dump()}});
        const auto base = runTask(client.handoffBase("", "file-1", expiry));
        // An accepted path is appended to the session's loopback host and port, without its path
        // token.
        EXPECT_EQ(base, c.accepted ? std::optional("http://127.0.0.1:6000" + c.path) : std::nullopt)
            << c.path.toStdString();
    }
    // Each handoff call records the key, the file id and the expiry in whole seconds since the
    // epoch.
    EXPECT_EQ(library.calls()["handoff"][0], Json::array({"", "file-1", 1'800'000'000}));
    library.script({{"handoff", R"({"ok":false,"error":"expired"})"}});
    EXPECT_FALSE(runTask(client.handoffBase("", "file-1", expiry)));

    library.script({{"nat", R"({"nat_type":"symmetric"})"}});
    EXPECT_EQ(runTask(client.probeNat()), "symmetric");
    // A nat_type that is not a string gives no answer.
    library.script({{"nat", R"({"nat_type":7})"}});
    EXPECT_FALSE(runTask(client.probeNat()));
    EXPECT_EQ(library.calls()["outstanding"], 0);
}

TEST(FfiP2PClientTest, LibraryWithoutTheOptionalExports)
{
    // KSV_STUB_MINIMAL lacks the handoff and NAT exports. Connecting still works, those two calls
    // give nothing, and the library does not count as missing.
    StubLibrary library(KSV_STUB_MINIMAL);
    library.script({{"connect", R"({"ok":true,"port":7000,"path_token":"t"})"}});
    FfiP2PClient client(library.dir.path(), QString());
    ASSERT_TRUE(connect(client));
    EXPECT_FALSE(runTask(client.handoffBase("", "file-1", Timestamp::fromSecondsSinceEpoch(1'800'000'000))));
    EXPECT_FALSE(runTask(client.probeNat()));
    EXPECT_FALSE(client.libraryMissing());
}

} // namespace
} // namespace kestrova
