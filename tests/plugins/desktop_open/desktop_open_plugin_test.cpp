// The plug-in and the application's client together over the channel, with
// the XDG folders pointed at a temporary tree and a recording program as the
// application that is started.
#include "desktop_open_plugin.h"
#include "xdg_app_associations.h"

#include "features/open/desktop_open.h"
#include "support/beside_test_program.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrova {

// Lets gtest print a DesktopApp in failure messages; it sits in namespace kestrova so
// argument-dependent lookup finds it.
inline void PrintTo(const DesktopApp &app, std::ostream *out)
{
    *out << '{' << app.id.toStdString() << ", " << app.name.toStdString() << (app.isDefault ? ", default}" : "}");
}

namespace desktop_open {
namespace {

using kestrova::testing::besideTestProgram;
using kestrova::testing::runTask;

const QString pdf = QStringLiteral("application/pdf");

class DesktopOpenPluginTest : public ::testing::Test {
protected:
    // Writes entries whose Exec runs the recording program, sets the XDG folders to the temporary
    // tree and registers the plug-in; the client then reaches it only through the channel.
    void SetUp() override
    {
        ASSERT_TRUE(_root.isValid());
        const QString recorder = QString::fromStdString(besideTestProgram(ARGV_RECORDER));
        // @REC@ becomes the recorder followed by root/out, so "@REC@/viewer" gives the recorder
        // its output file out/viewer as first argument, the file recordedArguments reads.
        const auto app = [&](const QString &file, const QString &body) {
            writeFile("data/applications/" + file, "[Desktop Entry]\nType=Application\n" +
                                                       QString(body).replace("@REC@", recorder + " " + path("out")));
        };
        app("viewer.desktop", "Name=Viewer\nName[de]=Betrachter\nExec=@REC@/viewer --open %f\n");
        // Under LANG de_DE.UTF-8 the exact Name[de_DE] wins, giving "Leser (DE)".
        app("reader.desktop", "Name=Reader\nName[de]=Leser\nName[de_DE]=Leser (DE)\nExec=@REC@/reader %U\n");
        // An entry in the kde subfolder is known by the id kde-editor.desktop, as the cache and
        // the expected lists use it.
        app("kde/editor.desktop", "Name=Editor\nExec=@REC@/editor %u\n");
        app("terminal.desktop", "Name=Terminal App\nTerminal=true\nExec=@REC@/terminal %f\n");
        // A wrapper that hands the file to sh -c as $1; the tests expect it to be refused.
        app("shell.desktop", "Name=Shell\nExec=sh -c \"" + recorder + " " + path("out/shell") + " \\\\$1\" sh %f\n");
        app("env.desktop", "Name=Env\nExec=env A=1 @REC@/env %f\n");
        app("hidden.desktop", "Name=Hidden\nHidden=true\nExec=@REC@/hidden %f\n");
        app("removed.desktop", "Name=Removed\nExec=@REC@/removed %f\n");
        // The cache lists viewer.desktop twice plus hidden and removed entries, so the listing
        // must drop duplicates and the unlaunchable.
        writeFile("data/applications/mimeinfo.cache",
                  "[MIME Cache]\napplication/pdf=viewer.desktop;terminal.desktop;shell.desktop;env.desktop;"
                  "hidden.desktop;kde-editor.desktop;removed.desktop;viewer.desktop;\n"
                  "text/plain=viewer.desktop;\n");
        // missing.desktop has no file, so reader.desktop becomes the default; removed.desktop is
        // struck for PDFs even though the cache names it.
        writeFile("config/mimeapps.list", "[Default Applications]\napplication/pdf=missing.desktop;reader.desktop;\n"
                                          "[Added Associations]\napplication/pdf=viewer.desktop;reader.desktop;\n"
                                          "[Removed Associations]\napplication/pdf=removed.desktop;\n");
        // The recorder only writes into out, so it must exist before anything is launched.
        QDir(path({})).mkpath("out");

        // Starts empty rather than from the process environment, so only the temporary tree is
        // read; LANG selects the German names.
        QProcessEnvironment environment;
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_CONFIG_DIRS", path("etc-xdg"));
        environment.insert("XDG_DATA_HOME", path("home/.local/share"));
        environment.insert("XDG_DATA_DIRS", path("data"));
        environment.insert("LANG", "de_DE.UTF-8");
        // Both model files live in the temporary tree and are absent until a test writes them.
        LinuxDeviceModelFiles modelFiles{path("product_name"), path("os-release")};
        registerDesktopOpenPlugin(*_registrar,
                                  std::make_shared<XdgAppAssociations>(XdgEnvironment::from(environment), modelFiles));
    }

    QString path(const QString &relative) const { return _root.filePath(relative); }

    void writeFile(const QString &relative, const QString &text) const
    {
        // Creates parent folders so nested paths such as kde/editor.desktop can be written;
        // Truncate lets a later write replace the earlier text.
        QDir(path({})).mkpath(QFileInfo(relative).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The arguments the recording program was started with, once it wrote them.
    QStringList recordedArguments(const QString &name) const
    {
        QFile file(path("out/" + name));
        // Launching is asynchronous, so this waits up to ten seconds; the marker makes a failed
        // start show up plainly in the comparison.
        if (!QTest::qWaitFor([&] { return file.exists(); }, 10'000) || !file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir _root;
    MethodChannelRegistry _registry;
    MethodChannelRegistry _applicationHandlers;
    // Declared after _registry, which it takes, and kept in an optional so a test can reset it to
    // remove the plug-in; _client also needs _registry built first.
    std::optional<PluginRegistrar> _registrar{std::in_place, _registry, _applicationHandlers};
    DesktopOpen _client{_registry};
};

TEST_F(DesktopOpenPluginTest, NamesTheDefaultApplicationInTheUsersLanguage)
{
    EXPECT_EQ(runTask(_client.defaultApp(pdf)), "Leser (DE)");
    EXPECT_EQ(runTask(_client.defaultApp("text/plain")), "Betrachter");
    EXPECT_EQ(runTask(_client.defaultApp("image/x-nothing")), std::nullopt);
    // The PDF default reader.desktop uses %U and takes links; the text default viewer.desktop uses
    // %f and refuses them; a type with no default reports no refusal.
    EXPECT_FALSE(runTask(_client.defaultAppRefusesWebLinks(pdf)));
    EXPECT_TRUE(runTask(_client.defaultAppRefusesWebLinks("text/plain")));
    EXPECT_FALSE(runTask(_client.defaultAppRefusesWebLinks("image/x-nothing")));
    // The plug-in has no such method.
    EXPECT_EQ(runTask(_client.defaultAppId(pdf)), std::nullopt);
}

TEST_F(DesktopOpenPluginTest, ListsLaunchableRecommendedApplicationsOnceWithTheDefaultFirst)
{
    // The default comes first and each entry appears once; terminal, shell, env, hidden, removed
    // and missing entries are left out.
    EXPECT_EQ(runTask(_client.listApps(pdf, false)),
              QList<DesktopApp>({{"reader.desktop", "Leser (DE)", true},
                                 {"viewer.desktop", "Betrachter", false},
                                 {"kde-editor.desktop", "Editor", false}}));
    // A web link goes only to applications that take URLs.
    EXPECT_EQ(runTask(_client.listApps(pdf, true)),
              QList<DesktopApp>({{"reader.desktop", "Leser (DE)", true}, {"kde-editor.desktop", "Editor", false}}));
}

TEST_F(DesktopOpenPluginTest, AnswersNothingForTypesThatAreNotBare)
{
    // A parameter, an extra slash, an empty type and a space all make the type not bare.
    for (const QString mime : {"application/pdf; charset=x", "application/pdf/x", "", "application/p df"}) {
        SCOPED_TRACE(mime.toStdString());
        EXPECT_EQ(runTask(_client.defaultApp(mime)), std::nullopt);
        EXPECT_TRUE(runTask(_client.listApps(mime, false)).isEmpty());
        EXPECT_FALSE(runTask(_client.openWithDefault(mime, "https://example.com/")));
    }
}

TEST_F(DesktopOpenPluginTest, StartsTheChosenApplicationWithTheFileAsOneArgument)
{
    // Any quote, semicolon or dollar left literal is percent-encoded, so the target parser must
    // decode them back into the one path argument.
    const QString url = QUrl::fromLocalFile(path("My Doc \"1\";$(x).pdf")).toString(QUrl::FullyEncoded)
                            .replace("\"", "%22").replace(";", "%3B").replace("$", "%24");
    ASSERT_TRUE(runTask(_client.openWith("viewer.desktop", pdf, url)));
    EXPECT_EQ(recordedArguments("viewer"), QStringList({"--open", path("My Doc \"1\";$(x).pdf")}));
}

TEST_F(DesktopOpenPluginTest, HandsAWebLinkToTheDefaultApplicationUnchanged)
{
    // The query and the %20 must reach the program as they were sent.
    ASSERT_TRUE(runTask(_client.openWithDefault(pdf, "https://example.com/a%20b?x=1&y=2")));
    EXPECT_EQ(recordedArguments("reader"), QStringList({"https://example.com/a%20b?x=1&y=2"}));
}

TEST_F(DesktopOpenPluginTest, RefusesTerminalsShellsAndWhatIsNotRecommended)
{
    const QString file = QUrl::fromLocalFile(path("a.pdf")).toString();
    // Refused in order: a terminal entry, a shell wrapper, an env wrapper, a hidden entry, a
    // removed association and an id with no file.
    for (const QString appId : {"terminal.desktop", "shell.desktop", "env.desktop", "hidden.desktop",
                                "removed.desktop", "missing.desktop"})
        EXPECT_FALSE(runTask(_client.openWith(appId, pdf, file))) << appId.toStdString();
    // The viewer takes only file paths; a link and unparsable targets go nowhere.
    EXPECT_FALSE(runTask(_client.openWith("viewer.desktop", pdf, "https://example.com/")));
    for (const QString target : {"file://server/share/a.pdf", "https://example.com/a b", "ftp://example.com/a.pdf",
                                 "file:///tmp/%C3%28"})
        EXPECT_FALSE(runTask(_client.openWithDefault(pdf, target))) << target.toStdString();
    // An empty out folder shows that none of the refused calls started the recorder.
    EXPECT_TRUE(QDir(path("out")).isEmpty());
}

TEST_F(DesktopOpenPluginTest, ReadsTheDeviceModelFromTheHardwareElseTheSystem)
{
    // Neither model file exists yet.
    EXPECT_EQ(runTask(_client.deviceModel()), std::nullopt);
    writeFile("os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    // Without a hardware name the system's PRETTY_NAME is used.
    EXPECT_EQ(runTask(_client.deviceModel()), "Debian GNU/Linux 12 (bookworm)");
    writeFile("product_name", "ThinkPad X1 Carbon Gen 11\n");
    // The hardware name takes precedence once present, and its trailing newline is dropped.
    EXPECT_EQ(runTask(_client.deviceModel()), "ThinkPad X1 Carbon Gen 11");
    writeFile("product_name", QString(255, 'm'));
    // 255 characters are still accepted, while 256 give no model at all rather than falling back
    // to the system name.
    EXPECT_EQ(runTask(_client.deviceModel()), QString(255, 'm'));
    writeFile("product_name", QString(256, 'm'));
    EXPECT_EQ(runTask(_client.deviceModel()), std::nullopt);
}

TEST_F(DesktopOpenPluginTest, WithoutThePluginTheClientAnswersNeutrally)
{
    // Destroying the registrar leaves the client with no handler, so every call returns its
    // neutral default.
    _registrar.reset();
    EXPECT_EQ(runTask(_client.deviceModel()), std::nullopt);
    EXPECT_EQ(runTask(_client.defaultApp(pdf)), std::nullopt);
    EXPECT_FALSE(runTask(_client.defaultAppRefusesWebLinks(pdf)));
    EXPECT_TRUE(runTask(_client.listApps(pdf, false)).isEmpty());
    EXPECT_FALSE(runTask(_client.openWith("reader.desktop", pdf, "https://example.com/")));
    EXPECT_FALSE(runTask(_client.openWithDefault(pdf, "https://example.com/")));
}

} // namespace
} // namespace desktop_open
} // namespace kestrova
