/*
 * Exercises the NAS recognition step of sign-in. An AuthRepository built over an unsigned client
 * of the fake NAS posts a cloud ID token together with the install identity, and maps the answer
 * to found, notFound or a two-factor gate. It saves the token pair only when the user is found.
 * The fixture seeds the install id in secure storage and overrides the identity provider, so
 * requests carry "install-1" and a fixed device model. Each helper call builds a fresh repository,
 * so replies queued with answerNext are consumed in order by successive recognitions, and the
 * refusal tests also check that the token store stays empty.
 */
#include "core/api/api_exception.h"
#include "core/api/nas_dio.h"
#include "core/connection/nas_recognize_fn.h"
#include "core/identity/install_identity.h"
#include "core/storage/secure_storage_provider.h"
#include "features/auth/auth_repository.h"
#include "fixed_device_model.h"
#include "nas/nas_fixture.h"
#include "support/copy_of.h"
#include "support/qt_printers.h"

namespace kestrova {
namespace {

using testing::fixedDeviceModel;
using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::startTask;
using testing::waitUntil;

// Recognition over an unsigned client of the fake NAS, saving into the active
// NAS's token store, with a fixed install identity.
class AuthRepositoryTest : public testing::NasFixture {
protected:
    // The install id is put into secure storage before anything reads the identity, and the
    // provider override swaps in the fixed device model so the reported install label is
    // predictable.
    AuthRepositoryTest()
    {
        storage.backend->values().insert(InstallIdentity::storageKey, QStringLiteral("install-1"));
        container.override(installIdentityProvider, [](Container &c) {
            return std::make_unique<InstallIdentity>(c.read(secureStorageProvider), fixedDeviceModel);
        });
    }

    // Read from the container rather than built here, so this is the instance the overridden
    // provider makes and the tests' label lookups match what the repository sends.
    InstallIdentity &identity() { return container.read(installIdentityProvider); }
    // buildBareNasDio gives a client that attaches no access token, while saving goes to the
    // active NAS's token store; taking the base URL lets a test point at an address with no server
    // behind it.
    AuthRepository repository(const QString &baseUrl)
    {
        return AuthRepository(buildBareNasDio(*clock, baseUrl), tokenStore(), identity());
    }
    // Each call makes a new repository and runs the recognition to completion, returning its
    // result or letting its exception escape to the caller.
    RecognizeResult recognize(const QString &idToken = QStringLiteral("cloud-token-1"))
    {
        AuthRepository auth = repository(nas.baseUrl());
        return runTask(auth.recognize(idToken));
    }
    // Returns the thrown E so the test can inspect its fields; any other exception, or a normal
    // return, records a test failure and yields nullopt, which the call site's EXPECT_TRUE or
    // ASSERT_TRUE then also reports.
    template <class E>
    std::optional<E> recognitionFailure()
    {
        try {
            recognize();
        } catch (const E &failure) {
            return failure;
        } catch (...) {
            ADD_FAILURE() << "recognition failed with another error";
            return std::nullopt;
        }
        ADD_FAILURE() << "recognition did not fail";
        return std::nullopt;
    }
    // Both halves are checked, because a partial save would leave only one of them set.
    void expectNothingSaved()
    {
        EXPECT_EQ(storedAccess(), std::nullopt);
        EXPECT_EQ(storedRefresh(), std::nullopt);
    }
};

TEST_F(AuthRepositoryTest, AFoundUserGetsTheNasPairSavedAndReturned)
{
    nas.setRegistryKey(QStringLiteral("registry-key-7"));
    const RecognizeResult result = recognize();
    ASSERT_EQ(result.status, RecognizeResultStatus::found);
    ASSERT_TRUE(result.pair);
    EXPECT_FALSE(result.totpToken);
    EXPECT_EQ(result.pair->registryKey, QStringLiteral("registry-key-7"));
    EXPECT_EQ(storedAccess(), result.pair->accessToken);
    EXPECT_EQ(storedRefresh(), result.pair->refreshToken);
    // Only the fake NAS's prefix is checked, since the rest of the refresh token is generated.
    EXPECT_TRUE(result.pair->refreshToken.startsWith(QStringLiteral("refresh-")));
    // Exactly one recognition reached the NAS, so the repository made no retry.
    EXPECT_EQ(nas.recognitions(), 1);

    // The NAS accepts the saved access token.
    EXPECT_EQ(runTask(dio().get(QStringLiteral("/api/v1/me"))).statusCode, 200);
}

TEST_F(AuthRepositoryTest, TheBodyCarriesTheIdTokenAndTheInstallIdentityWithoutCredentials)
{
    const RecognizeResult result = recognize(QStringLiteral("cloud-token-2"));
    EXPECT_EQ(result.status, RecognizeResultStatus::found);
    // No registry key was set on the NAS here, so the pair reports none.
    EXPECT_EQ(result.pair->registryKey, std::nullopt);

    // The label is read from the same identity, so the expected body does not hard-code how the
    // device model is turned into a label.
    const QString label = runTask(identity().label());
    const auto seen = nas.seen(AuthRepository::recognizePath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // Compared as compact UTF-8 bytes, so key order and spacing are part of what is checked:
    // id_token, install_id, install_label.
    EXPECT_EQ(seen[0].body, json::compactUtf8(Json{{"id_token", "cloud-token-2"},
                                                   {"install_id", "install-1"},
                                                   {"install_label", json::utf8(label)}}));
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    // No authorization header is sent, since recognition is what obtains NAS tokens in the first
    // place.
    EXPECT_FALSE(seen[0].header("authorization"));
}

TEST_F(AuthRepositoryTest, ATwoFactorGateSavesNothingAndTellsWhetherSetUpComesFirst)
{
    // Per-token answers let both gates be tested on one NAS, while other tokens fall back to the
    // NAS-wide answer.
    nas.setRecognition(QStringLiteral("needs-code"), FakeNas::Recognition::totpRequired);
    nas.setRecognition(QStringLiteral("needs-setup"), FakeNas::Recognition::totpSetupRequired);

    const RecognizeResult code = recognize(QStringLiteral("needs-code"));
    EXPECT_EQ(code.status, RecognizeResultStatus::totpRequired);
    // Both gates hand back the NAS's gate token, so the caller can continue with the TOTP step.
    EXPECT_EQ(code.totpToken, QString::fromLatin1(FakeNas::totpGateToken));
    EXPECT_FALSE(code.pair);

    const RecognizeResult setup = recognize(QStringLiteral("needs-setup"));
    EXPECT_EQ(setup.status, RecognizeResultStatus::totpSetupRequired);
    EXPECT_EQ(setup.totpToken, QString::fromLatin1(FakeNas::totpGateToken));
    EXPECT_FALSE(setup.pair);
    expectNothingSaved();

    // Other ID tokens still follow the NAS-wide answer.
    EXPECT_EQ(recognize(QStringLiteral("anyone-else")).status, RecognizeResultStatus::found);
}

TEST_F(AuthRepositoryTest, ASetUpFlagThatIsNullOrNotTrueMeansACodeIsEnough)
{
    // Two replies are queued and each recognize() consumes one in order: a null
    // totp_setup_required and a false one both give totpRequired with their own gate token.
    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{200, R"({"totp_token":"g1","totp_setup_required":null})"});
    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{200, R"({"totp_token":"g2","totp_setup_required":false})"});
    const RecognizeResult first = recognize();
    EXPECT_EQ(first.status, RecognizeResultStatus::totpRequired);
    EXPECT_EQ(first.totpToken, QStringLiteral("g1"));
    const RecognizeResult second = recognize();
    EXPECT_EQ(second.status, RecognizeResultStatus::totpRequired);
    EXPECT_EQ(second.totpToken, QStringLiteral("g2"));
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, AnEmptyGateTokenWithoutTokensIsAMalformedPair)
{
    // An empty gate token does not count as a gate, and with no access or refresh token alongside
    // it the reply fails to decode as a pair, so the result is JsonDecodeError rather than a totp
    // status.
    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{200, R"({"totp_token":"","totp_setup_required":true})"});
    EXPECT_TRUE(recognitionFailure<JsonDecodeError>());
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, ASuccessWithoutBothTokensIsAFormatErrorAndSavesNothing)
{
    // Each body fails a different way: a missing refresh token, a non-string refresh token, a
    // non-string registry_key, an array instead of an object, and text that is not JSON.
    const std::vector<std::string> bodies{
        R"({"access_token":"a"})",
        R"({"access_token":"a","refresh_token":7})",
        R"({"access_token":"a","refresh_token":"r","registry_key":5})",
        R"(["a","r"])",
        R"(not json at all)",
    };
    for (const auto &body : bodies) {
        nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{200, body});
        // Streaming the body into the failure message lets a failing case name itself.
        EXPECT_TRUE(recognitionFailure<JsonDecodeError>()) << body;
    }
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, ANonMemberIsNotFoundAndNothingIsSaved)
{
    // With a NAS-wide notMember answer, the repository returns a notFound result rather than
    // throwing.
    nas.setRecognition(FakeNas::Recognition::notMember);
    const RecognizeResult result = recognize();
    EXPECT_EQ(result.status, RecognizeResultStatus::notFound);
    EXPECT_FALSE(result.pair);
    EXPECT_FALSE(result.totpToken);
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, AnyOtherRefusalThrowsTheApiExceptionOfItsBody)
{
    nas.answerNext("POST", AuthRepository::recognizePath,
                   FakeReply{403, R"({"error_code":"PERMISSION_DEVICE_LOCKED","message":"Locked","request_id":"req-9"})"});
    // Code, message and request id are all taken from the JSON body of the 403.
    const auto refusal = recognitionFailure<ApiException>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), QStringLiteral("PERMISSION_DEVICE_LOCKED"));
    EXPECT_EQ(refusal->message(), QStringLiteral("Locked"));
    EXPECT_EQ(refusal->requestId(), QStringLiteral("req-9"));

    // The body alone counts: a membership refusal under another status is still notFound.
    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{403, R"({"error_code":"NOT_FOUND_MEMBERSHIP"})"});
    EXPECT_EQ(recognize().status, RecognizeResultStatus::notFound);

    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{500, R"({})"});
    const auto bare = recognitionFailure<ApiException>();
    ASSERT_TRUE(bare);
    // An error object without error_code still becomes an ApiException, carrying the UNKNOWN_ERROR
    // code.
    EXPECT_EQ(bare->code(), QStringLiteral("UNKNOWN_ERROR"));
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, AnErrorAnswerThatIsNoJsonObjectIsAFormatError)
{
    // An error status becomes an ApiException only when its body is a JSON object; plain text and
    // an array, even one naming the membership code, fail decoding instead.
    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{502, "Bad gateway", "text/plain"});
    EXPECT_TRUE(recognitionFailure<JsonDecodeError>());
    nas.answerNext("POST", AuthRepository::recognizePath, FakeReply{500, R"(["NOT_FOUND_MEMBERSHIP"])"});
    EXPECT_TRUE(recognitionFailure<JsonDecodeError>());
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, AnUnreachableNasRethrowsTheTransportFailure)
{
    // Starting a fake NAS and then destroying it leaves a local address with nothing listening on
    // it any more.
    auto gone = std::make_unique<FakeNas>();
    const QString address = gone->baseUrl();
    gone.reset();

    AuthRepository auth = repository(address);
    // Started rather than run, so the failure can be read back from the outcome as an HttpError
    // instead of being thrown through the test.
    auto outcome = startTask(auth.recognize(QStringLiteral("cloud-token-1")));
    finish(outcome);
    const auto failure = outcome->errorAs<HttpError>();
    ASSERT_TRUE(failure) << "not an HttpError";
    EXPECT_EQ(failure->type(), HttpErrorType::connectionError);
    // There is no response object, because no HTTP answer was ever received.
    EXPECT_FALSE(failure->response());
    expectNothingSaved();
}

TEST_F(AuthRepositoryTest, AHeldRecognitionFinishesOnceReleased)
{
    // A held recognition is counted by the fake NAS but not answered until it is released.
    nas.holdRecognitions();
    AuthRepository auth = repository(nas.baseUrl());
    auto outcome = startTask(auth.recognize(QStringLiteral("cloud-token-1")));
    // Waiting until the NAS has counted the request, then a further 30 ms, shows the task is
    // blocked on the answer rather than not yet sent, and that nothing is saved before the answer
    // arrives.
    ASSERT_TRUE(waitUntil([&] { return nas.recognitions() == 1; }));
    QTest::qWait(30);
    EXPECT_FALSE(outcome->done);
    expectNothingSaved();

    nas.releaseRecognitions();
    finish(outcome);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->status, RecognizeResultStatus::found);
    // The release alone completes the held call, with the pair saved as in an ordinary found
    // answer.
    EXPECT_EQ(storedAccess(), outcome->value->pair->accessToken);
}

TEST_F(AuthRepositoryTest, TheDataPlaneRecognitionUsesAnUnsignedClientOfTheGivenAddressAndStore)
{
    signIn(); // the active NAS's own tokens must not be sent nor replaced
    FakeNas other;
    other.setRegistryKey(QStringLiteral("key-other"));
    // A minimal in-memory TokenStore, so the saved pair can be read back without touching the
    // active NAS's store.
    struct PlainStore final : TokenStore {
        std::optional<QString> accessToken, refreshToken;
        QCoro::Task<std::optional<QString>> access() override { co_return testing::copyOf(accessToken); }
        QCoro::Task<std::optional<QString>> refresh() override { co_return refreshToken; }
        QCoro::Task<> save(QString a, QString r) override
        {
            accessToken = a;
            refreshToken = r;
            co_return;
        }
        QCoro::Task<> clear() override
        {
            accessToken.reset();
            refreshToken.reset();
            co_return;
        }
    } store;

    // The container's recognize function takes any address and any store, unlike the fixture's
    // repository, which is tied to the active NAS.
    NasRecognizeFn &recognizeAt = container.read(nasRecognizeFnProvider);
    const RecognizeResult result = runTask(recognizeAt(other.baseUrl(), store, QStringLiteral("cloud-token-3")));
    ASSERT_EQ(result.status, RecognizeResultStatus::found);
    EXPECT_EQ(result.pair->registryKey, QStringLiteral("key-other"));
    EXPECT_EQ(store.accessToken, result.pair->accessToken);
    EXPECT_EQ(store.refreshToken, result.pair->refreshToken);
    // The active NAS's store still holds the tokens from signIn().
    EXPECT_EQ(storedAccess(), tokens.access);

    const auto seen = other.seen(AuthRepository::recognizePath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].header("authorization"));
    const auto body = Json::parse(seen[0].body);
    EXPECT_EQ(body["id_token"], "cloud-token-3");
    EXPECT_EQ(body["install_id"], "install-1");
    // The active NAS saw no recognition, so the call went only to the given address.
    EXPECT_TRUE(nas.seen(AuthRepository::recognizePath).empty());

    // The same function and store now get a notFound answer, mapped the same way the repository
    // maps it.
    other.setRecognition(FakeNas::Recognition::notMember);
    EXPECT_EQ(runTask(recognizeAt(other.baseUrl(), store, QStringLiteral("cloud-token-3"))).status,
              RecognizeResultStatus::notFound);
}

} // namespace
} // namespace kestrova
