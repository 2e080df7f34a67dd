#pragma once

#include "desktop_entry.h"
#include "linux_open_target.h"

#include <QStringList>

#include <optional>

namespace kestrova::desktop_open {

// The "Exec" command of a desktop entry, split into words as the Desktop
// Entry rules quote them, with its field codes still in place.
class DesktopExecCommand {
public:
    // None for a command that is badly quoted, uses an unknown field code,
    // has a code in the program's place, or has no place for the target.
    static std::optional<DesktopExecCommand> parse(const QString &exec);

    const QString &program() const { return _words.front(); }
    // It has a URL code (%u, %U), so it can be handed a web link.
    bool takesUrls() const { return _takesUrls; }

    // The program's arguments with the codes filled in; none for a web link
    // when the command takes only file paths. No shell ever sees them.
    std::optional<QStringList> argumentsFor(const LinuxOpenTarget &target, const DesktopEntry &entry) const;

private:
    explicit DesktopExecCommand(QStringList words, bool takesUrls)
        : _words(std::move(words)), _takesUrls(takesUrls) {}

    QStringList _words;
    bool _takesUrls;
};

} // namespace kestrova::desktop_open
