// kestrovaapp: one instance per user; it loads the application module app.so
// from the program's own directory and runs it with the host's plug-ins.
#include "desktop_open_plugin.h"
#include "host_runner.h"

#include <QLibrary>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

using RunFunction = int (*)(int, char **, kestrova::PluginRegistrant);

// Adapts the reference-taking registrant signature to the plug-in's registration function, which
// takes the registrar's address.
void registerDesktopOpen(kestrova::PluginRegistrar &registrar)
{
    DesktopOpenPluginRegisterWithRegistrar(&registrar);
}

std::filesystem::path programDirectory(const char *argv0)
{
    std::error_code error;
    // /proc/self/exe resolves to the real binary, so the module is found beside it even when the
    // program was started through a link or from another directory.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.parent_path();
    // Without /proc, argv[0] is resolved against the current directory, which matches only when
    // argv[0] carries the program's path.
    return std::filesystem::absolute(argv0).parent_path();
}

int runAppModule(int argc, char **argv, kestrova::PluginRegistrant registerPlugins)
{
    const auto module = programDirectory(argv[0]) / "app.so";
    QLibrary library(QString::fromStdString(module.string()));
    if (!library.load()) {
        std::fprintf(stderr, "kestrovaapp: cannot load %s: %s\n", module.c_str(),
                     library.errorString().toLocal8Bit().constData());
        return 1;
    }
    // The entry symbol must have C linkage and the RunFunction signature; resolve gives null when
    // it is absent.
    const auto run = reinterpret_cast<RunFunction>(library.resolve("runKestrovaApp"));
    if (!run) {
        std::fprintf(stderr, "kestrovaapp: %s has no runKestrovaApp\n", module.c_str());
        return 1;
    }
    // The module's return value becomes the exit code of the process, passed up through runHost
    // and main.
    return run(argc, argv, registerPlugins);
}

} // namespace

int main(int argc, char **argv)
{
    return kestrova::host::runHost(argc, argv, runAppModule, registerDesktopOpen);
}
