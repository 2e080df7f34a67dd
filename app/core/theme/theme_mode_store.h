#pragma once

#include "core/theme/theme_mode.h"

#include <QCoroTask>

namespace kestrova {

// Keeps the theme mode across restarts. Neither operation ever fails: a failed
// read gives the system mode and a failed write is dropped.
class ThemeModeStore {
public:
    virtual ~ThemeModeStore() = default;
    virtual QCoro::Task<ThemeMode> read() = 0;
    virtual QCoro::Task<> write(ThemeMode mode) = 0;
};

// The store in use: the secure-storage one over the application's storage.
extern const Provider<ThemeModeStore> themeModeStoreProvider;

} // namespace kestrova
