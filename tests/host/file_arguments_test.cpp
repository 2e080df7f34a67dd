/*
 * Checks how the host turns its command line into file paths and how it spots program options.
 * collectFileArguments takes argc, argv and a base directory. hasProgramOptions takes argc and
 * argv only, so any one argument that begins with a dash marks the whole run.
 */
#include "file_arguments.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace kestrova::host {
namespace {

TEST(FileArgumentsTest, KeepsExistingFilesInOrderAsAbsolutePathsWithoutResolvingLinks)
{
    QTemporaryDir root;
    const std::filesystem::path dir = root.path().toStdString();
    std::ofstream(dir / "a.jpg") << "a";
    std::ofstream(dir / "b.mp3") << "b";
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "a.jpg", dir / "link.jpg");
    const std::string absolute = (dir / "b.mp3").string();
    // Only the two regular files, the absolute path and the link survive, and the link keeps its
    // own name. The directory, the missing name, the name with the stray byte and the option are
    // dropped, while the repeated a.jpg stays as a second entry.
    const char *argv[] = {"kestrovaapp", "a.jpg",          "folder",  "missing.png", absolute.c_str(),
                          "link.jpg",    "a.jpg",          "\xff.jpg", "--screenshot"};
    EXPECT_EQ(collectFileArguments(std::size(argv), argv, dir),
              (std::vector<std::string>{(dir / "a.jpg").string(), absolute, (dir / "link.jpg").string(),
                                        (dir / "a.jpg").string()}));
}

TEST(FileArgumentsTest, AnArgumentStartingWithADashIsAProgramOption)
{
    const struct {
        std::vector<const char *> argv;
        bool options;
    } cases[] = {
        {{"kestrovaapp"}, false},
        {{"kestrovaapp", "/home/ada/photo.jpg", "b.mp3"}, false},
        {{"kestrovaapp", "/home/ada/-dash.jpg"}, false},
        {{"kestrovaapp", "--screenshot", "/tmp/shot.png"}, true},
        {{"kestrovaapp", "a.jpg", "--help"}, true},
        {{"kestrovaapp", "-h"}, true},
    };
    for (const auto &c : cases) {
        // The first argument labels each case; a dash inside a path, as in the third case, is no
        // option.
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "no arguments");
        EXPECT_EQ(hasProgramOptions(int(c.argv.size()), c.argv.data()), c.options);
    }
}

} // namespace
} // namespace kestrova::host
