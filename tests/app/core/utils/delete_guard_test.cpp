/*
 * Exercises deleteInsideKestrovaRoot and removeEmptyDirInsideRoot on a real temporary tree. A root
 * folder holds files, directories and symlinks that point inside or out, and a sibling outside
 * folder holds what must survive. A refusal is an OutsideKestrovaRootError carrying the path, a
 * reason string and the reported root. Reasons are compared word for word, so changing a guard
 * message means changing the constants here. Refusal tests also confirm that nothing outside the
 * root and no refused entry was removed. basenameOfPath and canonicalPathOrNull are checked at the
 * end.
 */
#include "core/utils/delete_guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>

namespace kestrova {
namespace {

// Must match the guard's messages character for character.
const QString linkReason = QStringLiteral("it is a symlink, which may point anywhere outside the root");
const QString notFileReason = QStringLiteral("it is not a regular file; directories are never removed recursively");
const QString notDirReason = QStringLiteral("it is not a directory");
const QString rootLinkReason = QStringLiteral(
    "the Kestrova root is itself a symlink, so containment would be proven against wherever it points");
const QString rootUnresolvedReason =
    QStringLiteral("the Kestrova root does not resolve, so containment cannot be proven");

// realPath is the fully resolved location the guard found outside the root.
QString outsideReason(const QString &realPath)
{
    return QStringLiteral("it resolves to \"%1\", which is outside the Kestrova folder").arg(realPath);
}

// <tmp>/root holds the application's data; <tmp>/outside holds what must
// never be touched through it.
class DeleteGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_tmp.isValid());
        // The base is canonical so the expected resolved paths match the guard's, even if the temp
        // directory sits behind a symlink.
        base = QFileInfo(_tmp.path()).canonicalFilePath();
        root = base + "/root";
        outside = base + "/outside";
        for (const QString &dir : {root + "/sub/empty", root + "/full/inner", outside + "/empty"})
            ASSERT_TRUE(QDir().mkpath(dir));
        for (const QString &file : {root + "/file.txt", root + "/sub/kept.txt", outside + "/secret.txt"})
            write(file);
        // to-secret and to-outside lead outside, to-file and to-sub stay inside, dangling leads
        // nowhere, and root-link is a second name for the root.
        link(outside + "/secret.txt", root + "/to-secret");
        link(root + "/file.txt", root + "/to-file");
        link(base + "/nowhere", root + "/dangling");
        link(outside, root + "/to-outside");
        link(root + "/sub", root + "/to-sub");
        link(root, base + "/root-link");
    }

    static void write(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    static void link(const QString &target, const QString &at) { ASSERT_TRUE(QFile::link(target, at)) << at.toStdString(); }
    // Also counts a dangling link as present, because QFileInfo::exists follows links and reports
    // false for one.
    static bool exists(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

    // Runs `call`, expecting a refusal with `reason` and `reportedRoot`.
    template <class Call>
    static void expectRefused(Call call, const QString &reason, const QString &reportedRoot)
    {
        // A normal return records a failure. Any other exception type escapes and fails the test.
        try {
            call();
            ADD_FAILURE() << "not refused; expected: " << reason.toStdString();
        } catch (const OutsideKestrovaRootError &error) {
            EXPECT_EQ(error.reason(), reason);
            // Compared with the root as the test passed it, so a trailing separator or a link name
            // shows up unchanged.
            EXPECT_EQ(error.root(), reportedRoot);
        }
    }

    struct RefusalCase {
        const char *name;
        QString path;
        QString reason;
    };
    template <std::size_t N>
    void expectAllRefused(const RefusalCase (&cases)[N], void (*guarded)(const QString &, const QString &)) const
    {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            expectRefused([&] { guarded(c.path, root); }, c.reason, root);
        }
    }

    // Everything outside the root is as it was.
    void expectOutsideUntouched() const
    {
        EXPECT_TRUE(QFileInfo(outside + "/secret.txt").isFile());
        EXPECT_TRUE(QFileInfo(outside + "/empty").isDir());
    }

    QTemporaryDir _tmp;
    QString base, root, outside;
};

TEST_F(DeleteGuardTest, DeletesARegularFileInsideTheRootAndIgnoresAMissingOne)
{
    deleteInsideKestrovaRoot(root + "/sub/kept.txt", root);
    EXPECT_FALSE(exists(root + "/sub/kept.txt"));
    // A missing file, or even a missing parent directory, is not an error.
    EXPECT_NO_THROW(deleteInsideKestrovaRoot(root + "/never-there.txt", root));
    EXPECT_NO_THROW(deleteInsideKestrovaRoot(root + "/no-dir/never-there.txt", root));
    // A root with a trailing separator is the same root.
    deleteInsideKestrovaRoot(root + "/file.txt", root + "/");
    EXPECT_FALSE(exists(root + "/file.txt"));
}

TEST_F(DeleteGuardTest, RefusesFilesItCannotProveInsideTheRoot)
{
    // A symlink is refused by its own name even when it points inside or dangles. root-other.txt
    // shares "root" as a text prefix, so containment must compare whole path components:
    // "/base/root-other.txt" starts with "/base/root" but lies outside.
    const RefusalCase cases[] = {
        {"link to a file outside", root + "/to-secret", linkReason},
        {"link to a file inside", root + "/to-file", linkReason},
        {"dangling link", root + "/dangling", linkReason},
        {"link with a trailing separator", root + "/to-outside/", linkReason},
        {"file behind a parent link to outside", root + "/to-outside/secret.txt",
         outsideReason(outside + "/secret.txt")},
        {"dot-dot out of the root", root + "/../outside/secret.txt", outsideReason(outside + "/secret.txt")},
        {"sibling that shares the root's name as prefix", base + "/root-other.txt", outsideReason(base + "/root-other.txt")},
        {"directory", root + "/sub/empty", notFileReason},
        {"the root itself", root, notFileReason},
    };
    // Created now so the prefix case refers to a real file.
    write(base + "/root-other.txt");
    expectAllRefused(cases, deleteInsideKestrovaRoot);
    expectOutsideUntouched();
    EXPECT_TRUE(QFileInfo(base + "/root-other.txt").isFile());
    // The refused links and targets are all still present afterwards.
    for (const char *kept : {"/to-secret", "/to-file", "/dangling", "/to-outside", "/file.txt", "/sub/empty"})
        EXPECT_TRUE(exists(root + kept)) << kept;
}

TEST_F(DeleteGuardTest, AFileInsideReachedThroughAnInsideLinkIsDeletedAtItsRealPlace)
{
    // A link inside the root is followed to its resolved place. The file there is deleted while
    // the link itself stays.
    deleteInsideKestrovaRoot(root + "/to-sub/kept.txt", root);
    EXPECT_FALSE(exists(root + "/sub/kept.txt"));
    EXPECT_TRUE(QFileInfo(root + "/to-sub").isSymLink());
}

TEST_F(DeleteGuardTest, ARootThatIsALinkOrDoesNotResolveRefusesEvenAMissingTarget)
{
    // A root that is a link is refused before the target is examined, so even a missing target
    // gets the root-link reason, with or without a trailing separator.
    const QString linkRoot = base + "/root-link";
    for (const QString &rootAsPassed : {linkRoot, linkRoot + "/"}) {
        expectRefused([&] { deleteInsideKestrovaRoot(linkRoot + "/file.txt", rootAsPassed); }, rootLinkReason,
                      rootAsPassed);
        expectRefused([&] { deleteInsideKestrovaRoot(linkRoot + "/missing.txt", rootAsPassed); }, rootLinkReason,
                      rootAsPassed);
        expectRefused([&] { removeEmptyDirInsideRoot(linkRoot + "/sub/empty", rootAsPassed); }, rootLinkReason,
                      rootAsPassed);
    }
    // A root that does not exist is refused outright rather than the target being treated as
    // missing.
    const QString missingRoot = base + "/no-such-root";
    expectRefused([&] { deleteInsideKestrovaRoot(missingRoot + "/x", missingRoot); }, rootUnresolvedReason,
                  missingRoot);
    EXPECT_TRUE(QFileInfo(root + "/file.txt").isFile());
    EXPECT_TRUE(QFileInfo(root + "/sub/empty").isDir());
}

TEST_F(DeleteGuardTest, RefusalTextNamesPathReasonAndRoot)
{
    const QString path = root + "/to-outside/secret.txt";
    // The text is built as: type name, quoted path, dash, reason, then the root in brackets.
    try {
        deleteInsideKestrovaRoot(path, root);
        FAIL() << "not refused";
    } catch (const OutsideKestrovaRootError &error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.text(), QStringLiteral("OutsideKestrovaRootError: refused to delete \"%1\" \u2014 it resolves "
                                               "to \"%2\", which is outside the Kestrova folder (Kestrova root: \"%3\")")
                                    .arg(path, outside + "/secret.txt", root));
    }
}

TEST_F(DeleteGuardTest, RemovesOnlyEmptyDirectoriesInsideTheRoot)
{
    removeEmptyDirInsideRoot(root + "/sub/empty", root);
    EXPECT_FALSE(exists(root + "/sub/empty"));

    // Not empty, the root itself, missing, or "the root" spelt with "..": left alone silently.
    for (const QString &kept : {root + "/full", root + "/sub", root, root + "/sub/..", root + "/gone"})
        EXPECT_NO_THROW(removeEmptyDirInsideRoot(kept, root)) << kept.toStdString();
    // The non-empty directory and the root remain after the loop above.
    EXPECT_TRUE(QFileInfo(root + "/full/inner").isDir());
    EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(DeleteGuardTest, RefusesDirectoriesItCannotProveInsideTheRoot)
{
    // Links are refused as "not a directory" even when they point inside. "root/.." resolves to
    // the base, which is outside.
    const RefusalCase cases[] = {
        {"link to a directory outside", root + "/to-outside", notDirReason},
        {"link to a directory inside", root + "/to-sub", notDirReason},
        {"dangling link", root + "/dangling", notDirReason},
        {"regular file", root + "/file.txt", notDirReason},
        {"empty directory behind a parent link to outside", root + "/to-outside/empty",
         outsideReason(outside + "/empty")},
        {"dot-dot out of the root", root + "/../outside/empty", outsideReason(outside + "/empty")},
        {"the root's parent", root + "/..", outsideReason(base)},
    };
    expectAllRefused(cases, removeEmptyDirInsideRoot);
    expectOutsideUntouched();
    EXPECT_TRUE(QFileInfo(root + "/to-sub").isSymLink());
    EXPECT_TRUE(QFileInfo(root + "/sub").isDir());
}

TEST_F(DeleteGuardTest, RelativePathsAreTakenFromTheWorkingDirectory)
{
    const QString previous = QDir::currentPath();
    // Relative paths resolve against the working directory. The reported root is then absolute,
    // unlike the as-passed roots in the link cases.
    ASSERT_TRUE(QDir::setCurrent(base));
    EXPECT_NO_THROW(deleteInsideKestrovaRoot("root/sub/kept.txt", "root"));
    expectRefused([&] { deleteInsideKestrovaRoot("root/to-outside/secret.txt", "root"); },
                  outsideReason(outside + "/secret.txt"), root);
    // Restores the working directory before the remaining checks and tests.
    QDir::setCurrent(previous);
    EXPECT_FALSE(exists(root + "/sub/kept.txt"));
    expectOutsideUntouched();
}

TEST(PathHelpersTest, BasenameAndCanonicalPath)
{
    const struct {
        QString path;
        QString basename;
    } cases[] = {
        {"/data/x/", "x"}, {"\\data\\x\\", "x"}, {"/data/x", "x"}, {"C:\\data/mixed\\y", "y"},
        {"///", "///"},    {"\\\\", "\\\\"},    {"", ""},        {"plain", "plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(basenameOfPath(c.path), c.basename) << c.path.toStdString();

    QTemporaryDir tmp;
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(base + "/real"));
    ASSERT_TRUE(QFile::link(base + "/real", base + "/alias"));
    // The link and the ".." are both resolved. A missing path gives nullopt rather than an empty
    // string.
    EXPECT_EQ(canonicalPathOrNull(base + "/alias/../alias"), base + "/real");
    EXPECT_EQ(canonicalPathOrNull(base + "/missing"), std::nullopt);
}

} // namespace
} // namespace kestrova
