/*
 * Checks BugReport's identity, serialisation and decoding: shortId, random version 4 ids, the
 * envelope sent to sinks, copyWith merging of remote ids, and the storage document that is read
 * back. Text is redacted on every path in, so a stored document holding unredacted text is masked
 * again when read, while the contact stays as given. Reading rejects newer schemas with its own
 * exception and any other malformed field with JsonDecodeError.
 */
#include "core/bugreport/bug_report.h"

#include "bug_report_fixture.h"
#include "support/qt_printers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::sampleReport;
using testing::sampleReportFields;

TEST(BugReportTest, ShortIdAndNewIds)
{
    // shortId drops dashes and keeps the first six characters, so "0f3a9c2e-..." gives "0f3a9c",
    // while "ab-c1" keeps all four remaining characters, "abc1".
    EXPECT_EQ(sampleReport().shortId(), QStringLiteral("0f3a9c"));
    EXPECT_EQ(sampleReport(QStringLiteral("ab-c1")).shortId(), QStringLiteral("abc1"));
    const QString first = newReportId();
    EXPECT_NE(first, newReportId());
    // Requires version nibble 4 and a variant of 8, 9, a or b; fifty draws make a wrong format
    // unlikely to slip through.
    static const QRegularExpression uuid4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(uuid4.match(newReportId()).hasMatch());
}

TEST(BugReportTest, EnvelopeOfAnEmptyReport)
{
    BugReportFields fields;
    fields.id = QStringLiteral("r1");
    fields.createdAt = Timestamp::fromMicrosSinceEpoch(1'740'820'502'125'250, false);
    fields.text = QStringLiteral("mail me at ana@example.org");
    // created_at keeps all six fraction digits when microseconds are present. The email in the
    // text is masked, the absent reporter and contact are null, and empty collections still appear
    // with zero counts.
    EXPECT_EQ(json::compact(BugReport(fields).toEnvelopeJson()),
              QStringLiteral(R"({"schema_version":1,"id":"r1","created_at":"2025-03-01T09:15:02.125250Z",)"
                             R"("text":"mail me at [REDACTED_EMAIL]","reporter_uid":null,"contact":null,"signals":{},)"
                             R"("breadcrumbs":[],"remote_ids":{},"attachment_count":0,"log_count":0,)"
                             R"("previous_session_log_count":0})"));
}

TEST(BugReportTest, CopyWithAddsOrReplacesRemoteIds)
{
    // Each copyWith returns a new report: a new key is added, an existing one is replaced, and the
    // source keeps its own ids.
    const BugReport base = sampleReport().copyWith({{QStringLiteral("nas"), QStringLiteral("br-1")}});
    const BugReport both = base.copyWith({{QStringLiteral("cloud"), QStringLiteral("c-1")}});
    const BugReport replaced = both.copyWith({{QStringLiteral("cloud"), QStringLiteral("c-2")}});
    EXPECT_EQ(both.remoteIds().size(), 2u);
    EXPECT_EQ(replaced.remoteId(QStringLiteral("cloud")), QStringLiteral("c-2"));
    EXPECT_EQ(replaced.remoteId(QStringLiteral("nas")), QStringLiteral("br-1"));
    EXPECT_EQ(both.remoteId(QStringLiteral("cloud")), QStringLiteral("c-1"));
    EXPECT_EQ(base.remoteIds().size(), 1u);
}

TEST(BugReportTest, StorageDocumentRoundTripsAndRedactsAgain)
{
    BugReportFields fields = sampleReportFields();
    fields.contact = QStringLiteral("ana@example.org");
    fields.reporterUid = QStringLiteral("uid-7");
    fields.attachments.emplace_back(AttachmentKind::screenshot, QStringLiteral("image/jpeg"),
                                    QStringLiteral("screenshot.jpg"), QByteArray("jpeg"));
    const BugReport report(fields);
    Json stored = report.toStorageJson();
    // Attachments are stored as metadata only; their bytes are passed back separately to
    // fromStorageJson.
    EXPECT_EQ(stored["attachments"], Json::parse(R"([{"kind":"screenshot","mime":"image/jpeg","name":"screenshot.jpg"}])"));
    EXPECT_EQ(stored["contact"], "ana@example.org"); // never masked

    stored["text"] = "token=abc"; // written by an older version
    // A document without schema_version is still read.
    stored.erase("schema_version");
    const BugReport read = BugReport::fromStorageJson(stored, report.attachments());
    EXPECT_EQ(read.text(), QStringLiteral("token=[REDACTED]"));
    EXPECT_EQ(read.reporterUid(), QStringLiteral("uid-7"));
    EXPECT_EQ(read.signalValues(), report.signalValues());
    EXPECT_EQ(read.logs().size(), 2u);
    EXPECT_EQ(read.toEnvelopeJson()["breadcrumbs"], report.toEnvelopeJson()["breadcrumbs"]);
}

TEST(BugReportTest, ReaderRefusesNewerSchemasAndBrokenDocuments)
{
    Json newer = sampleReport().toStorageJson();
    newer["schema_version"] = 2;
    try {
        BugReport::fromStorageJson(newer, {});
        FAIL() << "read a newer schema";
    } catch (const BugReportSchemaTooNewException &error) {
        // The message names both the version found and the highest supported one.
        EXPECT_STREQ(error.what(), "BugReport schema_version 2 is newer than the max supported version 1");
    }
    const std::vector<std::function<void(Json &)>> breakages{
        [](Json &d) { d.erase("logs"); },
        [](Json &d) { d["created_at"] = "yesterday"; },
        [](Json &d) { d["signals"]["app.version"] = 7; },
        [](Json &d) { d["breadcrumbs"] = Json::object(); },
        [](Json &d) { d["logs"]["current"][0]["level"] = 3; },
        [](Json &d) { d["reporter_uid"] = 1; },
    };
    for (const auto &breakage : breakages) {
        Json broken = sampleReport().toStorageJson();
        breakage(broken);
        EXPECT_THROW(BugReport::fromStorageJson(broken, {}), JsonDecodeError) << broken.dump();
    }
}

} // namespace
} // namespace kestrova
