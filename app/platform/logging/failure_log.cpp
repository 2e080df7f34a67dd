/*
 * Describes the exception being handled by rethrowing it into typed catch clauses, then logs it
 * after a headline.
 */
#include "platform/logging/failure_log.h"

#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"

#include <exception>

namespace kestrova {
namespace {

QString currentFailureText()
{
    try {
        // Rethrowing lets the catch clauses sort the current exception by type; this requires an
        // active exception.
        throw;
    } catch (const std::exception &failure) {
        // typeid on the reference gives the dynamic type, for example JsonDecodeError rather than
        // std::exception.
        const QString type = errorTypeName(typeid(failure));
        const QString message = QString::fromUtf8(failure.what());
        // An empty what() leaves just the type name, with no dangling colon.
        return message.isEmpty() ? type : type + QStringLiteral(": ") + message;
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

void logCurrentFailure(const QString &component, LogLevel level, const QString &headline)
{
    bugReportLog(component, level, headline + QStringLiteral(": ") + currentFailureText());
}

} // namespace kestrova
