/*
 * Answers association questions and starts applications on Linux from the XDG data. Each public
 * call builds a new MimeAppsDatabase from the stored environment, so changes to the mimeapps files
 * and desktop entries apply at the next call. launchCommandOf is the one test for whether an entry
 * may start a target of a given kind. launchableApps applies that test both to listing and to
 * openWith, so every listed application can be opened by its id. Programs are started detached
 * through QProcess with an argument vector, not a shell line.
 */
#include "xdg_app_associations.h"

#include "desktop_exec_command.h"
#include "linux_launcher_policy.h"
#include "linux_open_target.h"
#include "mime_apps_database.h"

#include <QProcess>

#include <algorithm>

namespace kestrova::desktop_open {
namespace {

// The command of an entry that may be started with a target of the kind.
std::optional<DesktopExecCommand> launchCommandOf(const DesktopEntry &entry, bool forLocalFile)
{
    // An entry is launchable only when its Exec line parses and the launcher policy does not
    // refuse it. For a web link it must also accept URLs.
    auto command = DesktopExecCommand::parse(entry.exec);
    if (!command || isRefusedLinuxLauncher(entry, *command) || (!forLocalFile && !command->takesUrls()))
        return std::nullopt;
    return command;
}

// The target decides the kind, and launchCommandOf is checked again here, so openWithDefault's
// default entry faces the same rules as listed ones.
bool launch(const DesktopEntry &entry, const LinuxOpenTarget &target)
{
    const auto command = launchCommandOf(entry, !target.webLink);
    if (!command)
        return false;
    // The arguments are built from the target and the entry. When they cannot be built nothing is
    // started and the result is false.
    const auto arguments = command->argumentsFor(target, entry);
    return arguments && QProcess::startDetached(command->program(), *arguments);
}

// The recommended applications that may be started with a target of the
// kind; the default stands among them even when only the defaults name it.
std::vector<DesktopEntry> launchableApps(const MimeAppsDatabase &database,
                                         const std::optional<DesktopEntry> &defaultEntry, const QString &mime,
                                         bool forLocalFile)
{
    // The default is put first when the recommendations lack it. For example, recommended [a, b]
    // with default c gives [c, a, b] before filtering.
    std::vector<DesktopEntry> entries = database.recommendedApps(mime);
    if (defaultEntry && std::none_of(entries.begin(), entries.end(),
                                     [&](const DesktopEntry &e) { return e.id == defaultEntry->id; }))
        entries.insert(entries.begin(), *defaultEntry);
    // Filtering comes after the insertion, so an unlaunchable default is dropped like any other
    // entry.
    std::erase_if(entries, [&](const DesktopEntry &e) { return !launchCommandOf(e, forLocalFile); });
    return entries;
}

} // namespace

XdgAppAssociations::XdgAppAssociations(XdgEnvironment environment, LinuxDeviceModelFiles deviceModelFiles)
    : _environment(std::move(environment)), _deviceModelFiles(std::move(deviceModelFiles))
{
}

std::optional<std::string> XdgAppAssociations::deviceModel() const
{
    return readLinuxDeviceModel(_deviceModelFiles);
}

std::optional<std::string> XdgAppAssociations::defaultAppName(const std::string &mime) const
{
    // No default entry gives none; otherwise the entry's display name is returned.
    const auto entry = MimeAppsDatabase(_environment).defaultApp(QString::fromStdString(mime));
    if (!entry)
        return std::nullopt;
    return entry->name.toStdString();
}

// False when there is no default. True when the default's Exec line cannot be parsed or does not
// accept URLs.
bool XdgAppAssociations::defaultAppRefusesWebLinks(const std::string &mime) const
{
    const auto entry = MimeAppsDatabase(_environment).defaultApp(QString::fromStdString(mime));
    if (!entry)
        return false;
    const auto command = DesktopExecCommand::parse(entry->exec);
    return !command || !command->takesUrls();
}

std::vector<AssociatedApp> XdgAppAssociations::listApps(const std::string &mime, bool forLocalFile) const
{
    const MimeAppsDatabase database(_environment);
    const QString type = QString::fromStdString(mime);
    const auto defaultEntry = database.defaultApp(type);
    std::vector<AssociatedApp> apps;
    // isDefault compares by id, so the default is marked whether it came from the recommendations
    // or was inserted.
    for (const DesktopEntry &entry : launchableApps(database, defaultEntry, type, forLocalFile))
        apps.push_back(
            {entry.id.toStdString(), entry.name.toStdString(), defaultEntry && defaultEntry->id == entry.id});
    return apps;
}

bool XdgAppAssociations::openWith(const std::string &mime, const std::string &appId, const std::string &url) const
{
    const auto target = LinuxOpenTarget::parse(url);
    if (!target)
        return false;
    const MimeAppsDatabase database(_environment);
    const QString type = QString::fromStdString(mime);
    const QString id = QString::fromStdString(appId);
    // Uses the same filtered list as listApps for this target kind, so an id that is listed but
    // refused for the other kind is not found.
    for (const DesktopEntry &entry : launchableApps(database, database.defaultApp(type), type, !target->webLink)) {
        if (entry.id == id)
            return launch(entry, *target);
    }
    return false;
}

bool XdgAppAssociations::openWithDefault(const std::string &mime, const std::string &url) const
{
    const auto target = LinuxOpenTarget::parse(url);
    if (!target)
        return false;
    const auto entry = MimeAppsDatabase(_environment).defaultApp(QString::fromStdString(mime));
    // Unlike openWith, the default is not looked for among the recommendations; launch alone
    // decides whether it may start.
    return entry && launch(*entry, *target);
}

} // namespace kestrova::desktop_open
