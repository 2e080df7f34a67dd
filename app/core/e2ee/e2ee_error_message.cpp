/*
 * Turns a failed encryption request into a sentence for the user. The error is rethrown to find
 * its type: NAS refusals are looked up by code in a fixed table, and everything else, including no
 * error at all, gets the generic sentence.
 */
#include "core/e2ee/e2ee_error_message.h"

#include "core/api/api_exception.h"

#include <QHash>

namespace kestrova {

QString e2eeErrorMessage(std::exception_ptr error)
{
    // Built once, on the first call; the three validation codes share one sentence.
    static const QHash<QString, QString> sentences{
        {QStringLiteral("VALIDATION_MISSING_FIELD"), QStringLiteral("That request was malformed. Please try again.")},
        {QStringLiteral("VALIDATION_BAD_FIELD"), QStringLiteral("That request was malformed. Please try again.")},
        {QStringLiteral("VALIDATION_BAD_JSON"), QStringLiteral("That request was malformed. Please try again.")},
        {QStringLiteral("PERMISSION_DENIED"), QStringLiteral("You do not have permission to do that.")},
        {QStringLiteral("AUTH_INVALID_TOKEN"), QStringLiteral("Your session expired. Please sign in again.")},
        {QStringLiteral("NOT_FOUND_E2EE_KEYS"), QStringLiteral("Encryption has not been set up yet.")},
        {QStringLiteral("NOT_FOUND_E2EE_RECOVERY"), QStringLiteral("Phone recovery is not turned on for this NAS.")},
        {QStringLiteral("AUTH_REAUTH_STALE"),
         QStringLiteral("Your phone confirmation expired. Please confirm your phone again.")},
        {QStringLiteral("RATE_LIMIT_E2EE_RECOVERY"),
         QStringLiteral("Too many recovery attempts. Please wait a while and try again.")},
    };
    const QString generic = QStringLiteral("Something went wrong. Check your connection and try again.");
    if (!error)
        return generic;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        // A code missing from the table falls back to the NAS's own message: "VALIDATION_BAD_JSON"
        // gives the malformed-request sentence, while an unlisted code shows whatever text the NAS
        // sent.
        return sentences.value(refusal.code(), refusal.message());
    } catch (...) {
        return generic;
    }
}

} // namespace kestrova
