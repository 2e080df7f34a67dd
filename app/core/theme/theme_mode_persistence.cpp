/*
 * Saves the theme mode whenever the shared mode notifier reports a new value. The write goes
 * through the container's store in the background.
 */
#include "core/theme/theme_mode_persistence.h"

#include "platform/async/detach.h"

namespace kestrova {

ThemeModePersistence::ThemeModePersistence(Container &container)
    : _mode(container.read(themeModeProvider)),
      _store(container.read(themeModeStoreProvider)),
      _previous(_mode.value())
{
    connect(&_mode, &ThemeModeState::changed, this, [this] {
        const ThemeMode next = _mode.value();
        // Comparing with the last mode written skips writes when changed fires with the same
        // value. It starts from the mode read at construction, so the starting mode is not written
        // again.
        if (next == _previous)
            return;
        _previous = next;
        // Not awaited: the chosen mode applies at once either way.
        detach(_store.write(next), this, QStringLiteral("theme"));
    });
}

const Provider<ThemeModePersistence> themeModePersistenceProvider{
    "themeModePersistence", [](Container &c) { return std::make_unique<ThemeModePersistence>(c); }};

} // namespace kestrova
