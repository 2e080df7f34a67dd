/*
 * Stores the theme mode in secure storage by its name. Every storage failure becomes a logged
 * warning instead of an exception reaching the caller.
 */
#include "core/theme/secure_theme_mode_store.h"

#include "platform/logging/bug_report_log.h"

namespace kestrova {

QCoro::Task<ThemeMode> SecureThemeModeStore::read()
{
    try {
        co_return decodeThemeMode(co_await _storage.read(QString::fromLatin1(key)));
    } catch (const std::exception &error) {
        bugReportLog(QStringLiteral("theme"), LogLevel::warn,
                     QStringLiteral("theme mode not readable: %1").arg(QString::fromUtf8(error.what())));
        // A failed read falls back to the system mode, the same result decodeThemeMode gives for a
        // missing or unknown value.
        co_return ThemeMode::system;
    }
}

QCoro::Task<> SecureThemeModeStore::write(ThemeMode mode)
{
    try {
        co_await _storage.write(QString::fromLatin1(key), themeModeName(mode));
    } catch (const std::exception &error) {
        // A failed write is only logged; the mode already set in memory stays in force.
        bugReportLog(QStringLiteral("theme"), LogLevel::warn,
                     QStringLiteral("theme mode not saved: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace kestrova
