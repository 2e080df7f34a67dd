#include "platform/files/json_state_file.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kestrova {
namespace {

TEST(JsonTest, ReadsTypedMembersAndRefusesWrongTypes)
{
    const Json doc = Json::parse(R"({"s":"x","b":true,"i":7,"n":null,"l":["a","b"],"o":{"k":1},"f":1.5})");
    EXPECT_EQ(json::readString(doc, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::readString(doc, "n", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(json::readString(doc, "absent", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_TRUE(json::readBool(doc, "b"));
    EXPECT_EQ(json::readInt(doc, "i"), 7);
    EXPECT_EQ(json::readStringList(doc, "l"), (QStringList{"a", "b"}));
    EXPECT_EQ(json::readObject(doc, "o")["k"], 1);
    EXPECT_TRUE(json::readObject(doc, "n").empty());

    EXPECT_THROW(json::readString(doc, "i"), JsonDecodeError);
    EXPECT_THROW(json::readBool(doc, "s"), JsonDecodeError);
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
    EXPECT_FALSE(json::parseObject(std::string_view("[1]")));
    EXPECT_FALSE(json::parseObject(std::string_view("{oops")));
}

TEST(JsonStateFileTest, WritesThroughATempFileAndReadsCorruptAsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/state.json"));
    JsonStateFile file(path);
    EXPECT_TRUE(file.read().empty()); // missing

    file.write(Json{{"a", 1}});
    EXPECT_EQ(file.read(), (Json{{"a", 1}}));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));

    file.write(Json{{"b", 2}});
    EXPECT_EQ(file.read(), (Json{{"b", 2}}));

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    raw.write("{\"b\": ");
    raw.close();
    EXPECT_TRUE(file.read().empty());
}

} // namespace
} // namespace kestrova
