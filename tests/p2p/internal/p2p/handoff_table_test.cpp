/*
 * Tests the rules behind handoff keys. canonicalUUID accepts four spellings of a UUID and returns
 * the lowercase hyphenated form. HandoffTable issues "/h/<key>" paths that resolve to a file's
 * content path until an injected clock reaches their expiry. unescapePath and escapePath decide
 * which raw paths are in standard escaping.
 */
#include "internal/p2p/handoff_table.h"
#include "internal/p2p/url_path.h"
#include "internal/p2p/uuid.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;

TEST(HandoffTableTest, TakesTheFourUuidFormsAndNothingElse)
{
    const std::string canonical = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    for (const char *accepted : {"7c9e6679-7425-40de-944b-e07fc1f90ae7", "7C9E6679-7425-40DE-944B-E07FC1F90AE7",
                                 "7c9e6679742540de944be07fc1f90ae7", "{7c9e6679-7425-40de-944b-e07fc1f90ae7}",
                                 "urn:uuid:7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                 "URN:UUID:7C9E6679-7425-40DE-944B-E07FC1F90AE7"})
        EXPECT_EQ(canonicalUUID(accepted), canonical) << accepted;
    // Refused: wrong length, wrong separator, a non-hex digit, unbalanced or wrong brackets, a
    // misspelt prefix, and strings carrying path segments.
    for (const char *refused : {"", "7c9e6679-7425-40de-944b-e07fc1f90ae", "7c9e6679_7425-40de-944b-e07fc1f90ae7",
                                "7c9e6679-7425-40de-944b-e07fc1f90aeg", "{7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                "(7c9e6679-7425-40de-944b-e07fc1f90ae7)", "urn:uid:7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                "7c9e6679-7425-40de-944b-e07fc1f90ae7/../x", "../../../../etc/passwd/aaaaaaaaaaaa"})
        EXPECT_FALSE(canonicalUUID(refused)) << refused;
}

TEST(HandoffTableTest, RefusesBadIdsAndExpiriesNotInTheFuture)
{
    auto now = std::chrono::system_clock::now();
    // The clock captures now by reference, so advancing now below moves the table's time without
    // waiting.
    HandoffTable table([&] { return now; });
    const std::string id = "7C9E6679742540DE944BE07FC1F90AE7";
    EXPECT_EQ(table.handoff("not-a-uuid", now + 1h).error().text(), "invalid file id");
    // A missing expiry is refused like a past one, and an expiry equal to now also counts as
    // expired.
    EXPECT_EQ(table.handoff(id, std::nullopt).error().text(), "expired");
    EXPECT_EQ(table.handoff(id, now).error().text(), "expired");
    EXPECT_EQ(table.handoff(id, now - 1s).error().text(), "expired");

    const auto path = table.handoff(id, now + 1s);
    ASSERT_TRUE(path);
    // The path is "/h/" plus a 22-character key, and substr(3) below strips the prefix.
    ASSERT_EQ(path->size(), 3u + 22u);
    const std::string key = path->substr(3);
    // The canonical lowercase id comes back although the handoff used the upper-case form without
    // hyphens.
    EXPECT_EQ(table.lookup(key), "/api/v1/files/7c9e6679-7425-40de-944b-e07fc1f90ae7/content");
    EXPECT_EQ(table.lookup(key), table.lookup(key)); // reading does not use a key up
    // At exactly its expiry the key is gone, so a key lives only while now is strictly before it.
    now += 1s;
    EXPECT_FALSE(table.lookup(key));
    EXPECT_FALSE(table.lookup("unknown"));
}

TEST(HandoffTableTest, PathsAreComparedInTheirStandardEscaping)
{
    struct Case {
        const char *raw;
        std::optional<std::string> decoded;
        bool standard; // the raw form is the standard escaping of the decoded one
    };
    // "/a%2Fb" decodes to "/a/b", which re-escapes without %2F, and "%41" becomes a bare 'A', so
    // neither is standard. "%20" and "%3F" come back unchanged.
    const Case cases[] = {
        {"/h/abc/api", "/h/abc/api", true},
        {"/a%20b", "/a b", true},
        {"/a%2Fb", "/a/b", false},
        {"/a%2fb", "/a/b", false},
        {"/%41bc", "/Abc", false},
        {"/$&+,:;=@-_.~", "/$&+,:;=@-_.~", true},
        {"/a%3Fb", "/a?b", true},
        {"/%C3%BC", "/\xC3\xBC", true},
        {"/%zz", std::nullopt, false},
        {"/%4", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        const auto decoded = unescapePath(c.raw);
        EXPECT_EQ(decoded, c.decoded);
        if (decoded) {
            // Only inputs that decode are re-escaped; "%zz" and a truncated "%4" yield nullopt.
            EXPECT_EQ(escapePath(*decoded) == c.raw, c.standard);
        }
    }
}

} // namespace
} // namespace ksv
