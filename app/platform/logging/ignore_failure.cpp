/*
 * Logs an exception that the caller swallows, choosing the level by rethrowing it and matching its
 * kind.
 */
#include "platform/logging/ignore_failure.h"

#include "platform/logging/failure_log.h"

#include <optional>
#include <stdexcept>
#include <variant>

namespace kestrova {
namespace {

LogLevel levelOfCurrentFailure()
{
    try {
        throw;
    } catch (const std::logic_error &) {
        // Logic errors, bad optional or variant access, and non-standard exceptions log as warn;
        // other standard exceptions log only as debug.
        return LogLevel::warn;
    } catch (const std::bad_optional_access &) {
        return LogLevel::warn;
    } catch (const std::bad_variant_access &) {
        return LogLevel::warn;
    } catch (const std::exception &) {
        return LogLevel::debug;
    } catch (...) {
        return LogLevel::warn;
    }
}

} // namespace

void ignoreFailure(const QString &component, const QString &what)
{
    // For example, what "sync" gives the headline "sync failed (ignored)".
    logCurrentFailure(component, levelOfCurrentFailure(), what + QStringLiteral(" failed (ignored)"));
}

} // namespace kestrova
