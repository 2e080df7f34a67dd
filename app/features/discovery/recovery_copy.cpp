/*
 * Turns a NAS recovery report into the recovery screen's icon, title, body and actions, choosing
 * by the report's kind string. Each known kind gets fixed wording, with the report's message used
 * as the body or inside it. Any kind not listed falls back to a general screen that still offers a
 * retry. The shared actions below are copied into each result's list, and the first one in the
 * list is the primary action.
 */
#include "features/discovery/recovery_copy.h"

namespace kestrova {
namespace {

const RecoveryAction tryAgain{RecoveryActionKind::retry, QStringLiteral("Try again")};
const RecoveryAction checkForUpdates{RecoveryActionKind::checkUpdates, QStringLiteral("Check for updates")};
const RecoveryAction restoreFromBackup{RecoveryActionKind::restoreBackup, QStringLiteral("Restore from backup")};

// For schema_too_new, both versions are appended to the message only when both are known. For
// example, versions 12 and 9 give the message followed by " Database version 12, this app reads up
// to 9."; without them the message stands alone.
QString tooNewBody(const NasRecovery &recovery)
{
    if (!recovery.dbVersion || !recovery.binaryVersion)
        return recovery.message;
    return recovery.message + QStringLiteral(" Database version ") + QString::number(*recovery.dbVersion)
           + QStringLiteral(", this app reads up to ") + QString::number(*recovery.binaryVersion) + QLatin1Char('.');
}

} // namespace

RecoveryCopy recoveryCopyFor(const NasRecovery &recovery)
{
    const QString &kind = recovery.kind;
    const QString &message = recovery.message;
    if (kind == QLatin1String("migration_dirty"))
        return {QStringLiteral("build"), QStringLiteral("Your NAS needs a quick repair"),
                message + QStringLiteral(" Your files are safe; only the index is affected."),
                {tryAgain, restoreFromBackup}};
    if (kind == QLatin1String("db_busy"))
        return {QStringLiteral("hourglass_empty"), QStringLiteral("Your NAS is busy"), message, {tryAgain}};
    if (kind == QLatin1String("schema_too_new"))
        return {QStringLiteral("system_update"), QStringLiteral("Update Kestrova on this device"),
                tooNewBody(recovery), {checkForUpdates}};
    if (kind == QLatin1String("schema_ambiguous"))
        return {QStringLiteral("help_outline"), QStringLiteral("Kestrova isn't sure what happened"), message,
                {checkForUpdates, restoreFromBackup}};
    if (kind == QLatin1String("schema_too_old"))
        return {QStringLiteral("storage"), QStringLiteral("This database is too old for this version"), message,
                {restoreFromBackup}};
    if (kind == QLatin1String("db_unreachable"))
        return {QStringLiteral("cloud_off"), QStringLiteral("Kestrova cannot open its database"), message,
                {tryAgain}};
    // An unrecognised kind keeps the report's message, but an empty message is replaced by a
    // generic line so the body is never blank.
    const QString body = message.isEmpty()
                             ? QStringLiteral("Something is wrong and this app does not recognize the cause. Try "
                                              "again, or contact support if this continues.")
                             : message;
    return {QStringLiteral("error_outline"), QStringLiteral("Kestrova needs attention"), body, {tryAgain}};
}

} // namespace kestrova
