/*
 * Checks the JSON helpers and the state file. The typed readers return members or defaults and
 * throw JsonDecodeError on a wrong type. Compact text keeps insertion order. Parsing refuses a
 * document nested past json::maxDepth just as it refuses malformed text, in the std::string,
 * QByteArray and QString overloads alike. JsonStateFile writes through a temporary file, and it
 * reads a missing, truncated or too deeply nested file as an empty document.
 */
#include "platform/files/json_state_file.h"
#include "platform/json/json.h"
#include "support/deep_json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kestrova {
namespace {

TEST(JsonTest, ReadsTypedMembersAndRefusesWrongTypes)
{
    const Json doc = Json::parse(R"({"s":"x","b":true,"i":7,"n":null,"l":["a","b"],"o":{"k":1},"f":1.5})");
    EXPECT_EQ(json::readString(doc, "s"), QStringLiteral("x"));
    // A null member and an absent member both give the default.
    EXPECT_EQ(json::readString(doc, "n", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(json::readString(doc, "absent", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_TRUE(json::readBool(doc, "b"));
    EXPECT_EQ(json::readInt(doc, "i"), 7);
    EXPECT_EQ(json::readStringList(doc, "l"), (QStringList{"a", "b"}));
    EXPECT_EQ(json::readObject(doc, "o")["k"], 1);
    // readObject gives an empty object for null, while a list member throws.
    EXPECT_TRUE(json::readObject(doc, "n").empty());

    EXPECT_THROW(json::readString(doc, "i"), JsonDecodeError);
    EXPECT_THROW(json::readBool(doc, "s"), JsonDecodeError);
    // 1.5 is refused rather than truncated to an int.
    EXPECT_THROW(json::readInt(doc, "f"), JsonDecodeError);
    EXPECT_THROW(json::readObject(doc, "l"), JsonDecodeError);
    EXPECT_THROW(json::readStringList(Json::parse(R"({"l":["a",1]})"), "l"), JsonDecodeError);
}

TEST(JsonTest, CompactTextKeepsKeyOrder)
{
    Json doc = Json::object();
    doc["z"] = 1;
    doc["a"] = "é";
    EXPECT_EQ(json::compact(doc), QStringLiteral(R"({"z":1,"a":"é"})"));
    // parseObject yields nothing both for a top-level array and for malformed text.
    EXPECT_FALSE(json::parseObject(std::string_view("[1]")));
    EXPECT_FALSE(json::parseObject(std::string_view("{oops")));
}

// Copying or writing a document recurses once per level: a document nested
// deeper than the cap is refused like malformed text, one at the cap parses.
TEST(JsonTest, ParsingRefusesDocumentsNestedDeeperThanTheCap)
{
    using testing::nestedArrays;
    using testing::nestedIn;
    struct Case {
        std::string text;
        bool parses;
    };
    // The outer object counts as one level. In the escaped-backslash pair, "\\" closes the string,
    // so the arrays after it count: the object plus maxDepth-1 arrays makes maxDepth levels and
    // parses, while maxDepth arrays makes maxDepth+1 and is refused.
    const Case cases[] = {
        {nestedArrays(json::maxDepth), true},
        {nestedArrays(json::maxDepth + 1), false},
        {nestedArrays(testing::hostileJsonDepth), false},
        {nestedIn(R"({"a":)", json::maxDepth - 1, "}"), true},
        {nestedIn(R"({"a":)", json::maxDepth, "}"), false},
        {std::string(json::maxDepth, '{') + std::string(json::maxDepth, '}'), false}, // not JSON anyway
        {nestedIn(R"({"k":)", json::maxDepth - 1, ",\"b\":[1]}"), true},           // siblings add no depth
        // Brackets inside strings are text, escaped quotes included.
        {R"({"s":")" + std::string(1000, '[') + R"("})", true},
        {R"({"s":"\"[[[[\\"})", true},
        {R"({"s":"\\")" + std::string(",\"t\":") + nestedArrays(json::maxDepth - 1) + "}", true},
        {R"({"s":"\\")" + std::string(",\"t\":") + nestedArrays(json::maxDepth) + "}", false},
        {"", false},
        {"7", true},
    };
    for (const Case &c : cases) {
        const std::string label = c.text.substr(0, 80) + " (" + std::to_string(c.text.size()) + " bytes)";
        const std::optional<Json> parsed = json::parse(c.text);
        EXPECT_EQ(bool(parsed), c.parses) << label;
        // parseObject succeeds only when the text parses and its top-level value is an object,
        // which here the leading brace tells.
        EXPECT_EQ(bool(json::parseObject(c.text)), c.parses && c.text.starts_with('{')) << label;
        if (parsed) { // a document that is let in can be copied and written
            // No case text contains whitespace. A lossless copy written in compact form therefore
            // has exactly the input's size.
            EXPECT_EQ(json::compactUtf8(Json(*parsed)).size(), c.text.size()) << label;
        }
    }
    // The QByteArray and QString overloads read alike.
    EXPECT_TRUE(json::parse(QByteArray::fromStdString(nestedArrays(json::maxDepth))));
    EXPECT_FALSE(json::parse(QByteArray::fromStdString(nestedArrays(testing::hostileJsonDepth))));
    EXPECT_FALSE(json::parseObject(QString::fromStdString(nestedIn(R"({"a":)", testing::hostileJsonDepth, "}"))));
}

TEST(JsonStateFileTest, WritesThroughATempFileAndReadsCorruptAsEmpty)
{
    QTemporaryDir dir;
    // The nested folder does not exist yet, so write() has to create it.
    const QString path = dir.filePath(QStringLiteral("nested/state.json"));
    JsonStateFile file(path);
    EXPECT_TRUE(file.read().empty()); // missing

    file.write(Json{{"a", 1}});
    EXPECT_EQ(file.read(), (Json{{"a", 1}}));
    // Once write() returns, the temporary file no longer exists beside the target.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));

    file.write(Json{{"b", 2}});
    EXPECT_EQ(file.read(), (Json{{"b", 2}}));

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut-off JSON must read as empty rather than throw.
    raw.write("{\"b\": ");
    raw.close();
    EXPECT_TRUE(file.read().empty());

    // A state file nested too deeply reads as corrupt.
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    raw.write(QByteArray::fromStdString(testing::nestedIn(R"({"b":)", testing::hostileJsonDepth, "}")));
    raw.close();
    EXPECT_TRUE(file.read().empty());
}

} // namespace
} // namespace kestrova
