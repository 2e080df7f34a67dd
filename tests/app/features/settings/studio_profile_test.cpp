// The studio profile record: emptiness, the name limit, changes and its JSON.
#include "features/settings/studio_profile.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(StudioProfileTest, ANameOfSpacesAloneIsEmptyALogoAloneIsNot)
{
    // A name of blanks, tab included, counts as no name; any logo id makes the profile non-empty.
    EXPECT_TRUE(StudioProfile{}.isEmpty());
    EXPECT_TRUE(StudioProfile{.studioName = "  \t "}.isEmpty());
    EXPECT_FALSE(StudioProfile{.logoFileId = "f-1"}.isEmpty());
    EXPECT_FALSE(StudioProfile{.studioName = "Lumen"}.isEmpty());
}

TEST(StudioProfileTest, TheNameLimitCountsCodePointsOfTheTrimmedName)
{
    const QString eighty(80, QLatin1Char('a'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // outside the basic plane: two UTF-16 units
    const struct {
        // Each case gives a name and whether it is over the 80 code point limit.
        QString name;
        bool tooLong;
    } cases[] = {
        {eighty, false},
        {"  " + eighty + "\n", false},
        {eighty + "a", true},
        {QString(79, QLatin1Char('a')) + emoji, false},
        {eighty + emoji, true},
        {QString(), false},
    };
    for (const auto &each : cases)
        EXPECT_EQ(studioNameTooLong(each.name), each.tooLong) << each.name.size() << " UTF-16 units";
}

TEST(StudioProfileTest, ClearingTheLogoWinsOverANewOneAndKeepsTheName)
{
    const StudioProfile profile{.studioName = "Lumen", .logoFileId = "f-1", .logoFileName = "old.png"};
    // clearLogo removes both the logo id and its file name, even when a new id is given with it.
    EXPECT_EQ(profile.copyWith({.logoFileId = "f-2", .clearLogo = true}), StudioProfile{.studioName = "Lumen"});
    EXPECT_EQ(profile.copyWith({.logoFileId = "f-2", .logoFileName = "new.png"}),
              (StudioProfile{.studioName = "Lumen", .logoFileId = "f-2", .logoFileName = "new.png"}));
    // Only the fields given change.
    EXPECT_EQ(profile.copyWith({.studioName = "Umbra"}).logoFileId, "f-1") << "what is not given stays";
}

TEST(StudioProfileTest, TheWrittenFormCarriesANullLogoAndNeverTheFileName)
{
    // A profile without a logo writes logo_file_id as null.
    EXPECT_EQ(json::compactUtf8(StudioProfile{.studioName = "Lumen"}.toJson()),
              R"({"studio_name":"Lumen","logo_file_id":null})");
    // The file name is never written, and a missing name is written as an empty string.
    EXPECT_EQ(json::compactUtf8(StudioProfile{.logoFileId = "f-1", .logoFileName = "logo.png"}.toJson()),
              R"({"studio_name":"","logo_file_id":"f-1"})");
}

TEST(StudioProfileTest, AnAnswerWithoutANameReadsAsAnEmptyName)
{
    const StudioProfile read = StudioProfile::fromJson(Json{{"logo_file_id", "f-1"}, {"logo_file_name", "logo.png"}});
    EXPECT_EQ(read, (StudioProfile{.logoFileId = "f-1", .logoFileName = "logo.png"}));
    // A name of the wrong type and an answer that is not an object both fail to decode.
    EXPECT_THROW(StudioProfile::fromJson(Json{{"studio_name", 5}}), JsonDecodeError);
    EXPECT_THROW(StudioProfile::fromJson(Json::array()), JsonDecodeError);
}

} // namespace
} // namespace kestrova
