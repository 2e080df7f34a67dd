#pragma once

#include "core/theme/theme_mode.h"
#include "core/theme/theme_mode_store.h"

#include <QObject>

namespace kestrova {

// Saves the theme mode whenever it changes to a different mode. This is the
// only place the mode is written; the write is not awaited and its failures
// are the store's to swallow.
class ThemeModePersistence : public QObject {
    Q_OBJECT
public:
    explicit ThemeModePersistence(Container &container);

private:
    ThemeModeState &_mode;
    ThemeModeStore &_store;
    ThemeMode _previous;
};

extern const Provider<ThemeModePersistence> themeModePersistenceProvider;

} // namespace kestrova
