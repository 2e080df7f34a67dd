// The Win32 side under wine: text conversions, and a command line built from
// a template started as a real process whose arguments are recorded.
#include "association_command.h"
#include "windows_app_associations_win32.h"

#include "win32/win32_test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestrova::desktop_open {
namespace {

using kestrova::testing::folderOfThisProgram;
using kestrova::testing::tempFolder;

// Copies each 16-bit unit as it stands, since wchar_t is 16 bits on Windows.
std::u16string u16(const std::wstring &text)
{
    return std::u16string(text.begin(), text.end());
}

// The file's text once it exists, or "<not started>" after 60 seconds.
std::string waitForFile(const std::wstring &path)
{
    // 600 polls 100 ms apart give the 60-second limit.
    for (int i = 0; i < 600; ++i) {
        std::ifstream file{std::filesystem::path(path)};
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            return text.str();
        }
        Sleep(100);
    }
    return "<not started>";
}

TEST(Utf8ConversionTest, RefusesInvalidUtf8AndReplacesUnpairedSurrogates)
{
    EXPECT_EQ(Utf8ToWide("caf\xc3\xa9"), L"caf\u00e9");
    // An invalid sequence gives an empty string rather than partial text.
    EXPECT_EQ(Utf8ToWide("\xc3\x28"), L"");
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L"\u20ac"), "\xe2\x82\xac");
    // A lone high surrogate is written as the UTF-8 replacement character.
    EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xef\xbf\xbd");
}

TEST(LaunchCommandLineTest, TheStartedProgramSeesTheTargetAsOneArgument)
{
    const std::wstring recorder = folderOfThisProgram() + L"\\argv_recorder.exe";
    // Targets cover a space, a trailing backslash that would otherwise escape a closing quote, a
    // UNC path and a link with ? and &.
    const std::wstring targets[] = {LR"(C:\My Files\a b.pdf)", LR"(C:\dir with space\)", LR"(\\server\share\x y\)",
                                    L"https://example.com/a%20b?x=1&y=2"};
    int n = 0;
    for (const std::wstring &target : targets) {
        SCOPED_TRACE(WideToUtf8(target));
        const std::wstring output = tempFolder() + L"kestrova-argv-" + std::to_wstring(n++) + L".txt";
        // Removes output from an earlier run so the wait cannot read stale text.
        DeleteFileW(output.c_str());
        // Both the quoted "%1" form and the bare %1 form must give the target as one argument.
        for (const std::wstring &commandTemplate :
             {L"\"" + recorder + L"\" \"" + output + L"\" \"%1\"", L"\"" + recorder + L"\" \"" + output + L"\" %1"}) {
            const auto line = ExpandAssociationCommand(u16(commandTemplate), u16(target));
            ASSERT_TRUE(line);
            ASSERT_TRUE(LaunchCommandLine(*line));
            EXPECT_EQ(waitForFile(output), WideToUtf8(target) + "\n");
            // Removed between templates so the second wait sees only the second launch.
            DeleteFileW(output.c_str());
        }
    }
}

TEST(LaunchCommandLineTest, FailsWhenTheProgramDoesNotExist)
{
    // A program that cannot be started makes the launch report failure.
    EXPECT_FALSE(LaunchCommandLine(u"\"C:\\no such folder\\nothing.exe\" x"));
}

TEST(WindowsAppAssociationsTest, AnswersNeutrallyForTypesWithoutAnExtension)
{
    // None of these types maps to an extension, so every query answers neutrally.
    const WindowsAppAssociations associations;
    for (const std::string mime : {"application/x-kestrova-unknown", "text/plain; charset=utf-8", ""}) {
        SCOPED_TRACE(mime);
        EXPECT_EQ(associations.defaultAppName(mime), std::nullopt);
        EXPECT_FALSE(associations.defaultAppRefusesWebLinks(mime));
        EXPECT_TRUE(associations.listApps(mime, true).empty());
        EXPECT_FALSE(associations.openWith(mime, "C:\\x.exe", "https://example.com/"));
        EXPECT_FALSE(associations.openWithDefault(mime, "https://example.com/"));
    }
}

} // namespace
} // namespace kestrova::desktop_open
