#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// The pull tab's position as decimal text in "bugreports/tab_position".
class TabPositionStore {
public:
    explicit TabPositionStore(std::function<QString()> applicationSupportDirectory)
        : _directory(std::move(applicationSupportDirectory))
    {
    }

    // None when the file is missing or unreadable.
    std::optional<QString> read() const;
    // Every failure is ignored: the tab then starts in the middle next time.
    void write(const QString &text) const;

private:
    QString path() const;
    std::function<QString()> _directory;
};

} // namespace kestrova
