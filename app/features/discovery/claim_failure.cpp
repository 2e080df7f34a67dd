/*
 * Turns a failed claim or join into a category, a diagnostic text and the sentence the user sees.
 * classifyClaimFailure maps the NAS's error codes to ClaimFailure values. ClaimFailureException
 * carries the category, the NAS code and the original error, and it builds its what() text once,
 * from claimFailureName and describeFailure. claimFailureMessage turns the category back into the
 * sentence shown on the connect screen.
 */
#include "features/discovery/claim_failure.h"

#include "core/api/api_exception.h"
#include "platform/logging/error_type_name.h"

#include <QHash>

namespace kestrova {

ClaimFailure classifyClaimFailure(std::exception_ptr error)
{
    // The table is static, so it is built once on the first call. An API refusal whose code is not
    // in the table falls back to serverRefused; for example, any unlisted code gives
    // serverRefused.
    static const QHash<QString, ClaimFailure> byCode{
        {QStringLiteral("VALIDATION_BAD_CODE"), ClaimFailure::badCode},
        {QStringLiteral("CONFLICT_DEVICE_CLAIMED"), ClaimFailure::alreadyClaimed},
        {QStringLiteral("PERMISSION_PHONE_UNVERIFIED"), ClaimFailure::phoneNotVerified},
        {QStringLiteral("GONE_INVITE_LINK"), ClaimFailure::inviteExpired},
        {QStringLiteral("NOT_FOUND_MEMBERSHIP"), ClaimFailure::notMember},
    };
    try {
        // Rethrowing is how the type held in the exception_ptr is inspected. Any error that is not
        // an ApiException, transport errors included, ends in the catch-all branch.
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        return byCode.value(refusal.code(), ClaimFailure::serverRefused);
    } catch (...) {
        return ClaimFailure::signInOrNetwork;
    }
}

QString claimFailureName(ClaimFailure failure)
{
    switch (failure) {
    case ClaimFailure::badCode: return QStringLiteral("badCode");
    case ClaimFailure::alreadyClaimed: return QStringLiteral("alreadyClaimed");
    case ClaimFailure::phoneNotVerified: return QStringLiteral("phoneNotVerified");
    case ClaimFailure::inviteExpired: return QStringLiteral("inviteExpired");
    case ClaimFailure::notMember: return QStringLiteral("notMember");
    case ClaimFailure::serverRefused: return QStringLiteral("serverRefused");
    case ClaimFailure::nasNotFound: return QStringLiteral("nasNotFound");
    case ClaimFailure::signInOrNetwork: return QStringLiteral("signInOrNetwork");
    }
    // Every listed value returns above, so an empty name comes only from a value outside the
    // enum's range.
    return {};
}

QString describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        // The result has the shape "<type name>: <what text>". Errors that are not std::exception
        // get a fixed text instead.
        return currentErrorTypeName() + QStringLiteral(": ") + QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

ClaimFailureException::ClaimFailureException(ClaimFailure failure, std::optional<QString> code,
                                             std::exception_ptr cause)
    : _failure(failure), _code(std::move(code)), _cause(std::move(cause))
{
    // The text is built once here because what() hands out a pointer into _what, which must stay
    // valid and cannot fail. For example, badCode with code VALIDATION_BAD_CODE gives
    // "ClaimFailureException(ClaimFailure.badCode, code: VALIDATION_BAD_CODE, cause: …)". A
    // missing code prints as null.
    const QString text = QStringLiteral("ClaimFailureException(ClaimFailure.") + claimFailureName(_failure)
                         + QStringLiteral(", code: ") + _code.value_or(QStringLiteral("null"))
                         + QStringLiteral(", cause: ") + describeFailure(_cause) + QLatin1Char(')');
    _what = text.toStdString();
}

QString claimFailureMessage(const ClaimFailureException &failure)
{
    switch (failure.failure()) {
    case ClaimFailure::badCode:
        return QStringLiteral("That claim code was not accepted. Check the PIN shown on your NAS — it changes if "
                              "the device is reset.");
    case ClaimFailure::alreadyClaimed:
        return QStringLiteral("This NAS has already been claimed. Ask its admin for an invite code instead.");
    case ClaimFailure::phoneNotVerified:
        return QStringLiteral("Verify your phone number before claiming a NAS.");
    case ClaimFailure::inviteExpired:
        return QStringLiteral("That invite code has expired or has already been used.");
    case ClaimFailure::notMember:
        return QStringLiteral("You are not a member of this NAS yet. Request access below.");
    case ClaimFailure::signInOrNetwork:
        return QStringLiteral("Could not finish signing in or reach the NAS. Check that this device has a working "
                              "internet connection, then try again.");
    case ClaimFailure::serverRefused: {
        // With code X the sentence reads "The NAS refused the request (X). Please try again.";
        // without a code the parenthesis is left out.
        const QString code = failure.code() ? QStringLiteral(" (") + *failure.code() + QLatin1Char(')') : QString();
        return QStringLiteral("The NAS refused the request") + code + QStringLiteral(". Please try again.");
    }
    case ClaimFailure::nasNotFound:
        return QStringLiteral("Couldn't find a Kestrova NAS at that address. Check the address and that the NAS is "
                              "switched on, then try again.");
    }
    // Reached only for a value outside the enum, which then gives an empty sentence.
    return {};
}

} // namespace kestrova
