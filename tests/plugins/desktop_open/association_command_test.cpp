// Plain C++ and GoogleTest only: the Windows build runs these same tests
// under wine.
#include "association_command.h"
#include "mime_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrova::desktop_open {
namespace {

using Text = std::optional<std::u16string>;

// http and https links are kept byte for byte, scheme case included. A raw space, backslash,
// quote, tab, DEL or broken byte sequence is refused, and so are an empty target and any other
// scheme.
TEST(ParseOpenTargetTest, AcceptsWebLinksUnchangedAndRefusesRawSpacesQuotesAndBackslashes)
{
    const struct {
        const char *target;
        Text webLink;
    } cases[] = {
        {"https://example.com/a%20b?q=1", u"https://example.com/a%20b?q=1"},
        {"HTTP://example.com", u"HTTP://example.com"},
        {"https://example.com/a b", std::nullopt},
        {"https://example.com/a\\b", std::nullopt},
        {"https://example.com/\"x\"", std::nullopt},
        {"https://example.com/\tx", std::nullopt},
        {"https://example.com/\x7f", std::nullopt},
        {"https://example.com/\xc3\x28", std::nullopt},
        {"", std::nullopt},
        {"ftp://example.com/x", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const auto parsed = ParseOpenTarget(c.target);
        ASSERT_EQ(parsed.has_value(), c.webLink.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kind, OpenTarget::Kind::WebLink);
            EXPECT_EQ(parsed->text, *c.webLink);
        }
    }
}

// Percent escapes are decoded and slashes become backslashes. An empty host or lowercase localhost
// gives a drive path, and any other host, LOCALHOST included, gives a network path. %5C is
// accepted as a backslash, but a literal backslash is refused. Also refused: an escape in the
// host, a drive with no slash after it, a path with no drive, no path at all, a broken sequence
// and a NUL escape.
TEST(ParseOpenTargetTest, TurnsFileUrlsIntoDriveAndNetworkPaths)
{
    const struct {
        const char *target;
        Text path;
    } cases[] = {
        {"file:///C:/My%20Files/report%202.pdf", u"C:\\My Files\\report 2.pdf"},
        {"FILE:///C:/x.pdf", u"C:\\x.pdf"},
        {"file://localhost/C:/x.pdf", u"C:\\x.pdf"},
        {"file://LOCALHOST/share/x.pdf", u"\\\\LOCALHOST\\share\\x.pdf"},
        {"file://server/share/x.pdf", u"\\\\server\\share\\x.pdf"},
        {"file:///C:/a%5Cb.pdf", u"C:\\a\\b.pdf"},
        {"file:///C:/%E2%82%AC.pdf", u"C:\\\u20ac.pdf"},
        {"file:///C:/a\\b.pdf", std::nullopt},
        {"file://ser%41ver/share/x.pdf", std::nullopt},
        {"file:///C:", std::nullopt},
        {"file:///C:/", u"C:\\"},
        {"file:///share/x.pdf", std::nullopt},
        {"file:///", std::nullopt},
        {"file://", std::nullopt},
        {"file://server", std::nullopt},
        {"file:///C:/%C3%28.pdf", std::nullopt},
        {"file:///C:/a%00b", std::nullopt},
        {"file:///C:/%C3%A9t%C3%A9.txt", u"C:\\\u00e9t\u00e9.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const auto parsed = ParseOpenTarget(c.target);
        ASSERT_EQ(parsed.has_value(), c.path.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kind, OpenTarget::Kind::Path);
            EXPECT_EQ(parsed->text, *c.path);
        }
    }
}

// Each URL decodes to something a Windows name cannot hold: a reserved character, a colon after
// the drive part, a digit as drive letter, or a control character.
TEST(FileUrlToPathTest, RefusesCharactersNoWindowsPathHolds)
{
    for (const char16_t *url : {u"file:///C:/a%3F", u"file:///C:/a%2A", u"file:///C:/a%7C", u"file:///C:/a%3C",
                                u"file:///C:/a%3E", u"file:///C:/a%22", u"file:///C:/a%3Ab", u"file:///1:/x",
                                u"file:///C:/a%1F"}) {
        SCOPED_TRACE(std::string(url, url + std::char_traits<char16_t>::length(url)));
        EXPECT_EQ(FileUrlToPath(url), std::nullopt);
    }
}

TEST(FileUrlToPathTest, LimitsThePathLength)
{
    // "C:\" is 3 characters, so 31996 of 'a' make exactly 31999; one more is refused.
    const std::u16string name(31999 - 3, u'a');
    EXPECT_EQ(FileUrlToPath(u"file:///C:/" + name)->size(), 31999u);
    EXPECT_EQ(FileUrlToPath(u"file:///C:/" + name + u"a"), std::nullopt);
}

// Each %XX pair becomes one byte, in either hex case; a short or lone escape, a non-hex digit and
// any character above ASCII are refused, while %25 yields a plain %.
TEST(PercentDecodeUtf8Test, DecodesHexPairsAndRefusesBrokenSequencesAndNonAscii)
{
    const struct {
        const char16_t *input;
        std::optional<std::string> bytes;
    } cases[] = {
        {u"/a%41%e2%82%AC", std::string("/aA\xe2\x82\xac")},
        {u"%25", std::string("%")},
        {u"", std::string()},
        {u"%4", std::nullopt},
        {u"%", std::nullopt},
        {u"a%", std::nullopt},
        {u"%zz", std::nullopt},
        {u"%4g", std::nullopt},
        {u"\u00e9", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.input)));
        EXPECT_EQ(PercentDecodeUtf8(c.input), c.bytes);
    }
}

// Strict UTF-8 to UTF-16: an embedded NUL and the top code point are kept, while truncated,
// overlong, surrogate, out-of-range, stray continuation and invalid lead bytes give nullopt.
TEST(DecodeUtf8StrictTest, RefusesTruncatedOverlongSurrogateAndOutOfRangeForms)
{
    const struct {
        std::string bytes;
        Text text;
    } cases[] = {
        {"abc", u"abc"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xc3\xa9", u"\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        {"\xc3\x28", std::nullopt},
        {"\xc3", std::nullopt},
        {"\xe2\x82", std::nullopt},
        {"\xc0\xaf", std::nullopt},
        {"\xc1\xbf", std::nullopt},
        {"\xe0\x80\xaf", std::nullopt},
        {"\xf0\x80\x80\xaf", std::nullopt},
        {"\xed\xa0\x80", std::nullopt},
        {"\xed\xbf\xbf", std::nullopt},
        {"\xf4\x90\x80\x80", std::nullopt},
        {"\xf5\x80\x80\x80", std::nullopt},
        {"\x80", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(DecodeUtf8Strict(c.bytes), c.text);
    }
}

// The target must appear once, as %1 or %L, and always ends up in quotes, with quotes added when
// the template has none. An unquoted target's trailing backslash is doubled so it cannot escape
// the closing quote; inside "--file=%1 x" the backslash is not before a quote and stays single. %*
// and %2 become empty, %%1 keeps one %, and a % followed by a space stays. A second %1, other %
// codes, a missing placeholder, a placeholder in or glued to the program, an unbalanced quote, and
// an empty template or target are refused.
TEST(ExpandAssociationCommandTest, PlacesTheTargetOnceAsOneQuotedArgument)
{
    const struct {
        const char16_t *commandTemplate;
        const char16_t *target;
        Text line;
    } cases[] = {
        {uR"("C:\Program Files\App\app.exe" "%1")", uR"(C:\My Files\a b.pdf)",
         uR"("C:\Program Files\App\app.exe" "C:\My Files\a b.pdf")"},
        {uR"(C:\App\app.exe %1)", uR"(C:\dir\)", uR"(C:\App\app.exe "C:\dir\\")"},
        {uR"("C:\app.exe" "%1")", uR"(C:\dir\)", uR"("C:\app.exe" "C:\dir\\")"},
        {uR"("C:\app.exe" "--file=%1 x")", uR"(C:\dir\)", uR"("C:\app.exe" "--file=C:\dir\ x")"},
        {uR"(app.exe /open "%L")", u"https://x/", uR"(app.exe /open "https://x/")"},
        {u"app.exe %1 %*", u"t", uR"(app.exe "t" )"},
        {u"app.exe %*", u"t", uR"(app.exe "t")"},
        {u"app.exe %2 %1", u"t", uR"(app.exe  "t")"},
        {u"app.exe %%1", u"t", uR"(app.exe %"t")"},
        {u"app.exe 50% %1 %", u"t", uR"(app.exe 50% "t" %)"},
        {u"app.exe %1 %1", u"t", std::nullopt},
        {u"app.exe %1 %v", u"t", std::nullopt},
        {u"app.exe", u"t", std::nullopt},
        {u"app.exe %3", u"t", std::nullopt},
        {u"%1 app.exe", u"t", std::nullopt},
        {uR"("C:\%1\app.exe" x)", u"t", std::nullopt},
        {u"app.exe%1", u"t", std::nullopt},
        {uR"("C:\app.exe %1)", u"t", std::nullopt},
        {u"app.exe %SystemRoot%\\x %1", u"t", std::nullopt},
        {u"app.exe %D %1", u"t", std::nullopt},
        {u"app.exe %0 %1", u"t", std::nullopt},
        {u"app.exe %U", u"t", std::nullopt},
        {u"", u"t", std::nullopt},
        {u"app.exe %1", u"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.commandTemplate)));
        EXPECT_EQ(ExpandAssociationCommand(c.commandTemplate, c.target), c.line);
    }
}

TEST(ExpandAssociationCommandTest, RefusesCommandHostsWhateverTheFolder)
{
    // Command hosts are refused whatever their folder, drive, case or slash style, quoted or not.
    for (const char16_t *commandTemplate :
         {uR"(C:\Windows\System32\rundll32.exe shell32.dll,OpenAs_RunDLL %1)", uR"(C:\Windows\System32\cmd.exe /c %1)",
          u"cmd /c %1", uR"(C:\tools\OPEN.BAT %1)", uR"("D:\PowerShell\7\PWSH.EXE" "%1")", u"mshta %1",
          u"C:/Windows/wscript.exe %1"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(commandTemplate)));
        EXPECT_EQ(ExpandAssociationCommand(commandTemplate, u"C:\\x.pdf"), std::nullopt);
    }
}

TEST(ExpandAssociationCommandTest, TakesTemplatesUpToEightThousandUnits)
{
    const std::u16string head = u"app.exe %1 ";
    // Exactly maxCommandTemplateLength units are accepted, and one more is refused.
    const std::u16string longest = head + std::u16string(maxCommandTemplateLength - head.size(), u'x');
    EXPECT_TRUE(ExpandAssociationCommand(longest, u"t").has_value());
    EXPECT_EQ(ExpandAssociationCommand(longest + u"x", u"t"), std::nullopt);
}

TEST(QuoteArgumentForCommandLineTest, EscapesQuotesAndTheBackslashesBeforeThem)
{
    const struct {
        const char16_t *argument;
        bool doubleTrailing;
        const char16_t *quoted;
    } cases[] = {
        {uR"(a"b)", false, uR"(a\"b)"},
        {uR"(a\"b)", false, uR"(a\\\"b)"},
        {uR"(a\\"b)", true, uR"(a\\\\\"b)"},
        {uR"(a\b\)", false, uR"(a\b\)"},
        {uR"(a\b\\)", true, uR"(a\b\\\\)"},
        {u"plain", true, u"plain"},
        {u"", true, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.argument)));
        EXPECT_EQ(QuoteArgumentForCommandLine(c.argument, c.doubleTrailing), c.quoted);
    }
}

TEST(IsBlockedLauncherTest, RefusesTheFourteenNamesAndBatchFilesOnly)
{
    // Only the last path component counts, with either slash, case ignored and .exe optional, plus
    // any .bat or .cmd file; a longer name, an extra extension or .bat on a folder does not match.
    const struct {
        const char16_t *path;
        bool blocked;
    } cases[] = {
        {uR"(C:\Windows\System32\cmd.exe)", true},
        {u"CMD", true},
        {u"/usr/bin/Rundll32", true},
        {u"powershell", true},
        {uR"(x\PowerShell.EXE)", true},
        {u"pwsh", true},
        {u"wscript.exe", true},
        {u"cscript", true},
        {u"MSHTA.exe", true},
        {uR"(C:\a\run.Bat)", true},
        {u"x.CMD", true},
        {u"notepad.exe", false},
        {u"cmdx.exe", false},
        {u"cmd.exe.lnk", false},
        {uR"(C:\dir.bat\app.exe)", false},
        {u"batch", false},
        {u"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
        EXPECT_EQ(IsBlockedLauncher(c.path), c.blocked);
    }
}

TEST(IsValidMimeTypeTest, AcceptsOnlyBareTypes)
{
    // Only a bare type/subtype is accepted; parameters, spaces, quotes, a third part, a missing
    // subtype and non-ASCII characters are refused.
    for (const char *mime : {"application/pdf", "image/svg+xml", "application/vnd.ms-excel", "x_y/z-1.0"})
        EXPECT_TRUE(IsValidMimeType(mime)) << mime;
    for (const char *mime :
         {"", "application", "text/plain; charset=utf-8", "a/b/c", "text/ plain", "t\xc3\xa9xt/x", "text/pl\"ain"})
        EXPECT_FALSE(IsValidMimeType(mime)) << mime;
}

} // namespace
} // namespace kestrova::desktop_open
