/*
 * Tests `E2eeRepository`'s requests to the fake NAS: the wrapped key record, the NAS half of phone
 * recovery, and encrypted folders and uploads. It also tests the standalone helpers
 * `decodeE2eeMeta`, `E2eeUploadFields` and `e2eeErrorMessage`. `NasFixture` supplies the fake NAS,
 * the container and the clock. Tests script one-off failures with `answerNext` and read what was
 * sent with `seen`. The folder tests build their own repository around a single `Uploader`, so
 * they can record which NAS an upload asked for.
 */
#include "core/api/api_exception.h"
#include "core/e2ee/e2ee_error_message.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/e2ee_meta.h"
#include "core/e2ee/e2ee_repository.h"
#include "core/e2ee/e2ee_upload_fields.h"
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/wrapped_blob.h"
#include "core/files/uploader.h"
#include "nas/nas_fixture.h"
#include "support/virtual_time_task.h"

namespace kestrova {
namespace {

using testing::FakeReply;
using testing::runTask;

// A key record in the shape the NAS stores it, with base64 fields and full KDF settings. Tests
// alter one field at a time to probe decoding.
Json storedRecord()
{
    return Json{{"kdf_salt", "c2FsdHNhbHRzYWx0c2FsdA=="},
                {"kdf_params", {{"algorithm", "argon2id"}, {"memory", 65536}, {"iterations", 3}, {"parallelism", 4}}},
                {"wrapped_master_key", "AQ=="},
                {"verifier", "dmVyaWZpZXI="},
                {"created_at", "2024-06-01T10:00:00Z"}};
}

class E2eeRepositoryTest : public testing::NasFixture {
protected:
    E2eeRepositoryTest() { signIn(); }
    E2eeRepository &repository() { return container.read(e2eeRepositoryProvider); }
};

TEST_F(E2eeRepositoryTest, KeyRecordIsNoneUntilSetUpThenRoundTrips)
{
    // Before any record is put, `getKeys` yields an empty optional rather than throwing.
    EXPECT_FALSE(runTask(repository().getKeys()));

    const SecretBytes kek = generateRandomKey();
    // A fresh salt and the default settings, with a random master key wrapped under the KEK and a
    // verifier made from that KEK. The creation time is left empty.
    WrappedKeys record{generateSalt(), KdfParams::defaults(), wrapKey(generateRandomKey().view(), kek.view()),
                       makeVerifier(kek), std::nullopt};
    const WrappedKeys stored = runTask(repository().putKeys(record));
    const Json sent = Json::parse(nas.seen("/api/v1/e2ee/keys").back().body);
    EXPECT_EQ(sent, record.toJson());
    EXPECT_EQ(sent.size(), 4u) << "the client never sends a creation time";
    EXPECT_EQ(sent["kdf_params"], (Json{{"algorithm", "argon2id"}, {"memory", 65536}, {"iterations", 3},
                                        {"parallelism", 4}}));
    // The creation time returned by `putKeys` comes from the NAS's reply, not from the record that
    // was sent.
    ASSERT_TRUE(stored.createdAt);

    const auto read = runTask(repository().getKeys());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kdfSalt, record.kdfSalt);
    EXPECT_EQ(read->wrappedMasterKey, record.wrappedMasterKey);
    EXPECT_EQ(read->verifier, record.verifier);
    EXPECT_EQ(read->kdfParams, record.kdfParams);
}

TEST_F(E2eeRepositoryTest, OnlyTheMissingRecordCodeReadsAsNone)
{
    // A 403 is not read as "no record": it propagates as an `ApiException` keeping the NAS's error
    // code.
    nas.answerNext("GET", "/api/v1/e2ee/keys", FakeReply{403, R"({"error_code":"PERMISSION_DENIED","message":"no"})"});
    try {
        runTask(repository().getKeys());
        ADD_FAILURE() << "no exception";
    } catch (const ApiException &refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("PERMISSION_DENIED"));
    }
    // A server failure on the recovery delete also throws, unlike deleting a recovery half that is
    // already gone, which succeeds further down.
    nas.answerNext("DELETE", "/api/v1/e2ee/recovery", FakeReply{500, R"({"error_code":"RUNTIME_DB"})"});
    EXPECT_THROW(runTask(repository().deleteRecovery()), ApiException);
}

TEST_F(E2eeRepositoryTest, RecordsAreReadLenientlyOnlyWhereAllowed)
{
    Json withoutExtras = storedRecord();
    // A missing algorithm falls back to argon2id, and a numeric `created_at` is read as no
    // creation time instead of failing the record.
    withoutExtras["kdf_params"].erase("algorithm");
    withoutExtras["created_at"] = 1717236000;
    nas.setKeyRecord(withoutExtras);
    const auto lenient = runTask(repository().getKeys());
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->kdfParams.algorithm, QStringLiteral("argon2id"));
    EXPECT_FALSE(lenient->createdAt);

    struct Case {
        const char *name;
        Json record;
    };
    Json stringMemory = storedRecord();
    stringMemory["kdf_params"]["memory"] = "65536";
    Json numberSalt = storedRecord();
    numberSalt["kdf_salt"] = 5;
    Json badBase64 = storedRecord();
    badBase64["verifier"] = "not base64!";
    Json noParams = storedRecord();
    noParams.erase("kdf_params");
    // Wrong value types, bad base64 or missing KDF settings all fail decoding with
    // `JsonDecodeError`.
    for (const Case &bad : {Case{"memory as text", stringMemory}, Case{"salt as a number", numberSalt},
                            Case{"verifier not base64", badBase64}, Case{"no parameters", noParams}}) {
        SCOPED_TRACE(bad.name);
        nas.setKeyRecord(bad.record);
        EXPECT_THROW(runTask(repository().getKeys()), JsonDecodeError);
    }
}

TEST_F(E2eeRepositoryTest, HostileKdfSettingsAreAFormatError)
{
    // Each value decodes as JSON but lies outside the KDF bounds checked in known_answer_test.cpp.
    // Memory is in KiB, so 4 GiB times 1024 is far above the cap and 1024 is below the floor.
    // These are refused as `E2eeFormatException`, a different error from a decoding failure.
    for (const auto &[key, value] : std::vector<std::pair<std::string, qint64>>{
             {"memory", 4LL * 1024 * 1024 * 1024}, {"memory", 1024}, {"iterations", 1000000}, {"parallelism", 255}}) {
        SCOPED_TRACE(key + "=" + std::to_string(value));
        Json hostile = storedRecord();
        hostile["kdf_params"][key] = value;
        nas.setKeyRecord(hostile);
        EXPECT_THROW(runTask(repository().getKeys()), E2eeFormatException);
    }
}

TEST_F(E2eeRepositoryTest, RecoveryHalfIsWrittenReadAndReleased)
{
    EXPECT_FALSE(runTask(repository().getRecovery()).enabled);
    // The three arguments are already base64 and are stored exactly as given.
    runTask(repository().putRecovery("ZXNjcm93", "cmstbmFz", "d3JhcHBlZA=="));
    EXPECT_EQ(nas.recoveryHalf(),
              (Json{{"escrow_id", "ZXNjcm93"}, {"rk_nas", "cmstbmFz"}, {"wrapped_master_key", "d3JhcHBlZA=="}}));
    const RecoveryStatus status = runTask(repository().getRecovery());
    EXPECT_TRUE(status.enabled);
    EXPECT_TRUE(status.createdAt);
    // No use time exists until a release has happened.
    EXPECT_FALSE(status.lastUsedAt);

    try {
        // The fake NAS refuses the "stale" token, and `e2eeErrorMessage` turns that refusal into
        // the phone-confirmation sentence.
        runTask(repository().release("stale"));
        ADD_FAILURE() << "released";
    } catch (const ApiException &refusal) {
        EXPECT_EQ(e2eeErrorMessage(std::current_exception()),
                  QStringLiteral("Your phone confirmation expired. Please confirm your phone again."));
    }
    // Release posts only the reauth token and hands back the three fields decoded from base64, as
    // the expected byte values show.
    const RecoveryRelease released = runTask(repository().release("reauth-1"));
    EXPECT_EQ(Json::parse(nas.seen("/api/v1/e2ee/recovery/release").back().body), (Json{{"reauth_token", "reauth-1"}}));
    EXPECT_EQ(released.escrowId, QByteArray("escrow"));
    EXPECT_EQ(released.rkNas, QByteArray("rk-nas"));
    EXPECT_EQ(released.wrappedMasterKey, QByteArray("wrapped"));
    // A successful release sets the last-used time.
    EXPECT_TRUE(runTask(repository().getRecovery()).lastUsedAt);

    runTask(repository().deleteRecovery());
    runTask(repository().deleteRecovery()); // nothing left: still a success
    EXPECT_FALSE(nas.recoveryHalf());
    // A non-string `rk_nas` in the release reply fails decoding rather than yielding empty bytes.
    nas.answerNext("POST", "/api/v1/e2ee/recovery/release",
                   FakeReply{200, R"({"escrow_id":"ZXNjcm93","rk_nas":7,"wrapped_master_key":"d3JhcHBlZA=="})"});
    EXPECT_THROW(runTask(repository().release("reauth-1")), JsonDecodeError);
}

TEST(E2eeMeta, DecodesFolderOrFileKeyAndTheSealedName)
{
    // `key` holds the decoded wrapped key each case should yield. The cases show that a folder key
    // wins over a file key, and that a null folder key falls back to the file key. A missing
    // sealed name or key, bad base64, a non-object or invalid UTF-8 all fail.
    struct Case {
        const char *name;
        QByteArray metadata;
        std::optional<QByteArray> key; // none: the decoding fails
    };
    for (const Case &meta : {
             Case{"folder", R"({"wrapped_folder_key":"Zm9sZGVy","sealed_name":"c2VhbGVk"})", "folder"},
             Case{"file", R"({"wrapped_file_key":"ZmlsZQ==","sealed_name":"c2VhbGVk"})", "file"},
             Case{"both: the folder key wins",
                  R"({"wrapped_file_key":"ZmlsZQ==","wrapped_folder_key":"Zm9sZGVy","sealed_name":"c2VhbGVk"})",
                  "folder"},
             Case{"null folder key", R"({"wrapped_folder_key":null,"wrapped_file_key":"ZmlsZQ==","sealed_name":"x"})",
                  "file"},
             Case{"no sealed name", R"({"wrapped_folder_key":"Zm9sZGVy"})", std::nullopt},
             Case{"no key", R"({"sealed_name":"x"})", std::nullopt},
             Case{"key not base64", R"({"wrapped_file_key":"%%%","sealed_name":"x"})", std::nullopt},
             Case{"not an object", R"(["sealed_name"])", std::nullopt},
             Case{"not UTF-8", QByteArray("{\"sealed_name\":\"\xff\"}"), std::nullopt},
         }) {
        SCOPED_TRACE(meta.name);
        if (meta.key) {
            const E2eeMeta decoded = decodeE2eeMeta(meta.metadata);
            EXPECT_EQ(decoded.wrappedKey, *meta.key);
            EXPECT_FALSE(decoded.sealedName.isEmpty());
        } else {
            EXPECT_THROW(decodeE2eeMeta(meta.metadata), JsonDecodeError);
        }
    }
}

TEST(E2eeUploadFields, CarryTheWrappedFileKeyBothWays)
{
    // The explicit length keeps the leading 0x01 byte. The session field carries the key as
    // base64, and the header value is base64 of a JSON object holding that same base64 key.
    const E2eeUploadFields fields = E2eeUploadFields::forWrappedFileKey(QByteArray("\x01wrapped", 8));
    EXPECT_EQ(fields.sessionFields, (Json{{"e2ee_wrapped_file_key", "AXdyYXBwZWQ="}}));
    EXPECT_EQ(QByteArray::fromBase64(fields.metaHeaderValue), QByteArray(R"({"wrapped_file_key":"AXdyYXBwZWQ="})"));
    EXPECT_STREQ(E2eeUploadFields::metaHeader, "X-E2EE-Meta");
}

TEST(E2eeErrorMessage, MapsTheNasCodesToSentences)
{
    // Builds an `ApiException` from a code, the message "server says" and an empty third field. An
    // unmapped code falls back to the server's message, and any other exception, even a thrown
    // int, gets the generic connection sentence.
    const auto of = [](const char *code) {
        return e2eeErrorMessage(std::make_exception_ptr(ApiException(QString::fromLatin1(code),
                                                                     QStringLiteral("server says"), QString())));
    };
    EXPECT_EQ(of("VALIDATION_BAD_JSON"), QStringLiteral("That request was malformed. Please try again."));
    EXPECT_EQ(of("VALIDATION_MISSING_FIELD"), QStringLiteral("That request was malformed. Please try again."));
    EXPECT_EQ(of("PERMISSION_DENIED"), QStringLiteral("You do not have permission to do that."));
    EXPECT_EQ(of("AUTH_INVALID_TOKEN"), QStringLiteral("Your session expired. Please sign in again."));
    EXPECT_EQ(of("NOT_FOUND_E2EE_KEYS"), QStringLiteral("Encryption has not been set up yet."));
    EXPECT_EQ(of("NOT_FOUND_E2EE_RECOVERY"), QStringLiteral("Phone recovery is not turned on for this NAS."));
    EXPECT_EQ(of("RATE_LIMIT_E2EE_RECOVERY"),
              QStringLiteral("Too many recovery attempts. Please wait a while and try again."));
    EXPECT_EQ(of("PERMISSION_E2EE_ANCESTOR_SHARED"), QStringLiteral("server says"));
    EXPECT_EQ(e2eeErrorMessage(std::make_exception_ptr(std::runtime_error("socket"))),
              QStringLiteral("Something went wrong. Check your connection and try again."));
    EXPECT_EQ(e2eeErrorMessage(std::make_exception_ptr(42)),
              QStringLiteral("Something went wrong. Check your connection and try again."));
}

// Encrypted folders and files go to the NAS with their sealed names and
// wrapped keys, and come back as encrypted entries.
class E2eeFolderRequestsTest : public testing::NasFixture {
protected:
    // The uploader takes its client from the container, never reports offline, and never waits for
    // a route. The repository gets the same uploader through both hooks, and `forNas` records each
    // NAS id it is asked for.
    E2eeFolderRequestsTest()
    {
        signIn();
        UploaderSettings settings;
        settings.client = [this] { return container.read(dioProvider).client(); };
        settings.isOffline = [] { return false; };
        settings.waitForRoute = []() -> QCoro::Task<> { co_return; };
        uploader = std::make_unique<Uploader>(*clock, std::move(settings));
        repository = std::make_unique<E2eeRepository>(
            [this] { return container.read(dioProvider).client(); },
            E2eeRepository::Uploaders{.active = [this]() -> Uploader & { return *uploader; },
                                      .forNas = [this](const QString &nasId) -> Uploader & {
                                          uploaderAskedFor.push_back(nasId);
                                          return *uploader;
                                      }});
    }

    // An encrypted entry shows its sealed name as its name, and its metadata decodes back to that
    // same sealed name and wrapped key.
    static void expectEncrypted(const FileEntry &entry, const QString &sealedName, const QByteArray &wrappedKey)
    {
        EXPECT_TRUE(entry.encrypted());
        EXPECT_EQ(entry.name, sealedName);
        const E2eeMeta meta = decodeE2eeMeta(entry.e2eeMeta);
        EXPECT_EQ(meta.sealedName, sealedName);
        EXPECT_EQ(meta.wrappedKey, wrappedKey);
    }

    std::unique_ptr<Uploader> uploader;
    std::unique_ptr<E2eeRepository> repository;
    std::vector<QString> uploaderAskedFor;
};

TEST_F(E2eeFolderRequestsTest, RootAndInheritedFoldersCarryTheirWrappedKeys)
{
    // The explicit length keeps the leading 0x01 byte in the key.
    const QByteArray rootKey("\x01root-folder-key", 16);
    const FileEntry root = runTask(repository->createRootFolder(
        FolderKeyMeta{rootKey, QStringLiteral("sealed:top")}, QStringLiteral("root")));
    // A root folder is created through the e2ee folders endpoint, with its key sent as base64
    // under `wrapped_folder_key`.
    EXPECT_EQ(Json::parse(nas.seen("/api/v1/e2ee/folders").back().body),
              (Json{{"parent_id", "root"}, {"wrapped_folder_key", rootKey.toBase64().toStdString()},
                    {"sealed_name", "sealed:top"}}));
    expectEncrypted(root, QStringLiteral("sealed:top"), rootKey);

    const QByteArray childKey("\x02child-key", 10);
    // A child folder goes through the ordinary mkdir endpoint, carrying the sealed name as its
    // name plus its own wrapped key.
    const FileEntry child = runTask(repository->mkdirInherit(root.id, QStringLiteral("sealed:inner"), childKey));
    const Json sent = Json::parse(nas.seen("/api/v1/files/mkdir").back().body);
    EXPECT_EQ(sent, (Json{{"parent_id", root.id.toStdString()}, {"name", "sealed:inner"},
                          {"wrapped_folder_key", childKey.toBase64().toStdString()}}));
    expectEncrypted(child, QStringLiteral("sealed:inner"), childKey);
    EXPECT_EQ(child.parentId, root.id);
}

TEST_F(E2eeFolderRequestsTest, AMissingParentIsAnApiException)
{
    try {
        // The fake NAS has no folder "gone", so it answers with the missing-parent code, which
        // arrives as an `ApiException`.
        runTask(repository->createRootFolder(FolderKeyMeta{"k", QStringLiteral("s")}, QStringLiteral("gone")));
        ADD_FAILURE() << "no exception";
    } catch (const ApiException &refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("NOT_FOUND_PARENT"));
    }
}

// One request up to the piece size, a resumable session above it: the NAS
// learns the wrapped file key either way.
TEST_F(E2eeFolderRequestsTest, FilesUploadWithTheirWrappedKeyInOneRequestOrASession)
{
    const FileEntry folder = runTask(repository->createRootFolder(FolderKeyMeta{"k", QStringLiteral("f")},
                                                                  QStringLiteral("root")));
    struct Case {
        const char *name;
        qint64 size;
        std::optional<QString> nasId;
    };
    // 4096 bytes fit in one request. One byte over the piece size forces a resumable session, and
    // only that case names a NAS. So `forNas` is asked exactly once for "nas-2" and never when
    // `nasId` is empty.
    for (const Case &c : {Case{"single", 4096, std::nullopt},
                          Case{"session", Uploader::defaultPieceBytes + 1, QStringLiteral("nas-2")}}) {
        SCOPED_TRACE(c.name);
        uploaderAskedFor.clear();
        const QByteArray sealed(c.size, 's');
        const QByteArray wrappedFileKey = QByteArray("\x03file-key-") + c.name;
        InheritedUpload upload;
        upload.idempotencyKey = QStringLiteral("up:e2ee:") + QLatin1String(c.name);
        upload.nasId = c.nasId;
        upload.parentId = folder.id;
        upload.sealedName = QStringLiteral("sealed:") + QLatin1String(c.name);
        upload.source = UploadSource::fromBytes(sealed);
        upload.wrappedFileKey = wrappedFileKey;
        // Runs the upload against the fixture's clock, advancing it in 1-second steps up to a
        // 5-minute limit.
        const FileEntry stored = runInVirtualTime(repository->uploadInherit(std::move(upload)), *clock,
                                                  std::chrono::seconds(1), std::chrono::minutes(5));
        expectEncrypted(stored, QStringLiteral("sealed:") + QLatin1String(c.name), wrappedFileKey);
        // The stored entry is typed as opaque bytes whatever its sealed name.
        EXPECT_EQ(stored.mimeType, QStringLiteral("application/octet-stream"));
        EXPECT_EQ(stored.sizeBytes, c.size);
        EXPECT_EQ(uploaderAskedFor, c.nasId ? std::vector<QString>{*c.nasId} : std::vector<QString>{});
    }
}

} // namespace
} // namespace kestrova
