/*
 * Tests the parsing of desktop-entry Exec lines into a program and an argument template, the
 * parsing of open targets into local paths or web links, and the reading of translated entries
 * from key files. Each Exec case is parsed once and then filled for both a local file and a web
 * link, so one table row states the result for each kind of target. The refusal list fixes which
 * Exec forms parse must reject outright. The locale checks trace the lookup order for keys such as
 * Name[de_DE].
 */
#include "desktop_entry.h"
#include "desktop_exec_command.h"
#include "linux_open_target.h"

#include <gtest/gtest.h>

namespace kestrova::desktop_open {
namespace {

// Its name, entry path and icon are what %c, %k and %i expand to in the first test.
DesktopEntry sampleEntry()
{
    DesktopEntry entry;
    entry.id = "viewer.desktop";
    entry.path = "/usr/share/applications/viewer.desktop";
    entry.name = "Viewer";
    entry.icon = "viewer-icon";
    return entry;
}

TEST(DesktopExecCommandTest, FillsFieldCodesIntoWholeArguments)
{
    // The percent escapes decode to a double quote, a semicolon and a dollar sign, as the next
    // check shows, so the path carries shell characters that must reach the program unaltered
    // inside one argument.
    const auto file = LinuxOpenTarget::parse("file:///home/ann/My%20Doc%20%22v2%22%3B%24x.pdf");
    const auto link = LinuxOpenTarget::parse("https://example.com/a%20b");
    ASSERT_TRUE(file && link);
    EXPECT_EQ(file->localPath, "/home/ann/My Doc \"v2\";$x.pdf");

    // Rows in order: a quoted program path with a space stays one program; inside double quotes a
    // backslash escapes quote, backslash, backtick and dollar; %c, %k and %i become the name, the
    // entry path and the pair --icon plus the icon, while %% is a literal percent; a tab and
    // repeated spaces separate like a single space.
    const struct {
        QString exec;
        QString program;
        // std::nullopt means the command refuses that kind of target: %f takes only local paths,
        // so a link gives no arguments.
        std::optional<QStringList> forFile;
        std::optional<QStringList> forLink;
    } cases[] = {
        {R"("/opt/My App/app" --x "%f")", "/opt/My App/app", QStringList{"--x", file->localPath}, std::nullopt},
        {R"(app "a\"b\\c\`\$" %U)", "app", QStringList{R"(a"b\c`$)", file->url}, QStringList{R"(a"b\c`$)", link->url}},
        {"app --name=%c %k %i %%d %d --file=%f", "app",
         QStringList{"--name=Viewer", "/usr/share/applications/viewer.desktop", "--icon", "viewer-icon", "%d",
                     "--file=" + file->localPath},
         std::nullopt},
        {"app\t%u  --flag", "app", QStringList{file->url, "--flag"}, QStringList{link->url, "--flag"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        const auto command = DesktopExecCommand::parse(c.exec);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->program(), c.program);
        EXPECT_EQ(command->argumentsFor(*file, sampleEntry()), c.forFile);
        EXPECT_EQ(command->argumentsFor(*link, sampleEntry()), c.forLink);
        // takesUrls holds exactly for the rows that accept the link, those using %u or %U.
        EXPECT_EQ(command->takesUrls(), c.forLink.has_value());
    }
}

TEST(DesktopExecCommandTest, RefusesCommandsItCannotFillSafely)
{
    // Refused in turn: an unterminated quote, a field code as the program, the unknown %x, %F
    // inside a longer argument, %i glued to text, no file code at all, a backslash before a
    // character outside the escapable set, a trailing backslash and an empty line.
    for (const QString exec : {R"(app "unterminated %f)", "%f app", "app %x %f", "app --files=%F", "app --icon%i %f",
                               "app", "app %c %k", R"(app "a\q" %f)", R"(app "a\)", ""}) {
        SCOPED_TRACE(exec.toStdString());
        EXPECT_FALSE(DesktopExecCommand::parse(exec));
    }
}

TEST(LinuxOpenTargetTest, AcceptsWebLinksAndLocalFileUrlsOnly)
{
    // The localhost host is accepted and dropped from the path.
    EXPECT_TRUE(LinuxOpenTarget::parse("file://localhost/tmp/x")->localPath == "/tmp/x");
    // Refused: any other host, an encoded NUL, a raw space, file: without slashes, bytes that are
    // not valid UTF-8 once decoded, a bare path, another scheme and a backslash in a web link.
    for (const char *target : {"file://server/share/x", "file:///tmp/a%00b", "file:///tmp/a b", "file:tmp/x",
                               "file:///tmp/%C3%28", "/tmp/x", "ftp://host/x", "https://a\\b"})
        EXPECT_FALSE(LinuxOpenTarget::parse(target)) << target;
}

TEST(DesktopEntryTest, PicksTheBestTranslatedName)
{
    // The encoding is dropped, then country and modifier are tried with and without each other,
    // most specific first; the C locale yields no candidates, so only the plain key applies.
    EXPECT_EQ(localeKeyCandidates("de_DE.UTF-8@euro"), QStringList({"de_DE@euro", "de_DE", "de@euro", "de"}));
    EXPECT_EQ(localeKeyCandidates("sr@latin"), QStringList({"sr@latin", "sr"}));
    EXPECT_EQ(localeKeyCandidates("C.UTF-8"), QStringList());

    const auto file = XdgKeyFile::parse("[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\n"
                                        "Name[de_AT]=Anzeiger\nExec=viewer\\s2 %f\n[Desktop Action x]\nName=Other\n");
    // With no Name[de_DE], de_DE falls back to Name[de]; the Name in the action section does not
    // take part.
    EXPECT_EQ(DesktopEntry::fromKeyFile(file, "v.desktop", "/v.desktop", "de_DE.UTF-8")->name, "Betrachter");
    EXPECT_EQ(DesktopEntry::fromKeyFile(file, "v.desktop", "/v.desktop", "de_AT")->name, "Anzeiger");
    EXPECT_EQ(DesktopEntry::fromKeyFile(file, "v.desktop", "/v.desktop", "fr_FR")->name, "Viewer");
    // The \s escape in the value turns into a space.
    EXPECT_EQ(DesktopEntry::fromKeyFile(file, "v.desktop", "/v.desktop", "")->exec, "viewer 2 %f");

    // A type other than Application, Hidden=true and a TryExec program that cannot be found each
    // make fromKeyFile return nothing.
    EXPECT_FALSE(DesktopEntry::fromKeyFile(XdgKeyFile::parse("[Desktop Entry]\nType=Link\nName=a\nExec=a %f\n"), "a",
                                           "a", ""));
    EXPECT_FALSE(DesktopEntry::fromKeyFile(
        XdgKeyFile::parse("[Desktop Entry]\nType=Application\nName=a\nExec=a %f\nHidden=true\n"), "a", "a", ""));
    EXPECT_FALSE(DesktopEntry::fromKeyFile(
        XdgKeyFile::parse("[Desktop Entry]\nType=Application\nName=a\nExec=a %f\nTryExec=no-such-program-kestrova\n"),
        "a", "a", ""));
}

} // namespace
} // namespace kestrova::desktop_open
