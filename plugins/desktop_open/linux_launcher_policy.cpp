#include "linux_launcher_policy.h"

#include "association_command.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kestrova::desktop_open {
namespace {

bool isRefusedProgramName(const QString &fileName)
{
    static const QRegularExpression refused(QStringLiteral(
        "^(?:"
        // shells and the program runner
        "sh|bash|rbash|dash|ash|zsh|ksh|mksh|pdksh|oksh|yash|csh|tcsh|fish|elvish|nu|xonsh|busybox|env"
        // interpreters, with or without a version
        "|(?:python|pypy|perl|ruby|irb|php|lua|luajit|node|nodejs|tclsh|wish|guile|java|jshell|osascript)[0-9.]*"
        // terminal emulators
        "|x-terminal-emulator|xterm|uxterm|koi8rxterm|lxterm|gnome-terminal|gnome-terminal\\.wrapper|kgx|konsole"
        "|xfce4-terminal|xfce4-terminal\\.wrapper|lxterminal|mate-terminal|qterminal|terminator|tilix|kitty"
        "|alacritty|urxvt|urxvtc|rxvt|rxvt-unicode|st|foot|footclient|wezterm|sakura|terminology|eterm|guake"
        "|tilda|yakuake|deepin-terminal|cool-retro-term|terminal"
        ")$"));
    const QString lower = fileName.toLower();
    return refused.match(lower).hasMatch() || IsBlockedLauncher(lower.toStdU16String());
}

} // namespace

bool isRefusedLinuxLauncher(const DesktopEntry &entry, const DesktopExecCommand &command)
{
    if (entry.terminal)
        return true;
    const QString &program = command.program();
    if (isRefusedProgramName(QFileInfo(program).fileName()))
        return true;
    const QString found = QStandardPaths::findExecutable(program);
    const QString resolved = found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    return !resolved.isEmpty() && isRefusedProgramName(QFileInfo(resolved).fileName());
}

} // namespace kestrova::desktop_open
