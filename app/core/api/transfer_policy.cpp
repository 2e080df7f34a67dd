/*
 * Builds request options from a transfer policy and sets up, for each run, a private cancel token
 * plus an optional single-shot deadline timer. The private token copies cancellations from the
 * caller's token, and the timer cancels it when the deadline passes. TransferPolicy::run creates a
 * TransferRun and passes its token to the request. When the request fails with a cancellation, run
 * checks timedOut() to decide whether to report it as a send time-out instead.
 */
#include "core/api/transfer_policy.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace kestrova {

// No deadline for downloads: only the connect and silence limits apply, so a long but steadily
// flowing download is never cut off.
const TransferPolicy TransferPolicy::downloads{.connectTimeout = 15s, .receiveTimeout = 60s, .deadline = std::nullopt};
const TransferPolicy TransferPolicy::uploadBody{.connectTimeout = std::nullopt, .receiveTimeout = 90s, .deadline = 90s};

RequestOptions TransferPolicy::options(HttpHeaders headers, std::optional<ResponseType> responseType) const
{
    RequestOptions options;
    options.receiveTimeout = receiveTimeout;
    // The connect time-out travels as an extra value; TransferTimeoutInterceptor later copies it
    // into the request's connect time-out field.
    if (connectTimeout)
        options.setExtraDuration(requestextra::connectTimeout, *connectTimeout);
    options.headers = std::move(headers);
    if (responseType)
        options.responseType = *responseType;
    return options;
}

TransferRun::TransferRun(Clock &clock, const TransferPolicy &policy, const CancelTokenPtr &callerToken)
{
    if (callerToken) {
        // A caller token that is already cancelled cancels the run token at once, with its reason;
        // the connection below only covers cancellations that come later.
        if (callerToken->isCancelled())
            _token->cancel(callerToken->reason());
        // The run token's object is the connection context, and the QPointer covers a caller token
        // deleted before its signal arrives: the reason is then an empty string.
        _follow = QObject::connect(callerToken.get(), &CancelToken::cancelled, _token.get(),
                                   [token = _token.get(), caller = QPointer(callerToken.get())] {
                                       token->cancel(caller ? caller->reason() : QString());
                                   });
    }
    if (policy.deadline) {
        _deadline = clock.createTimer();
        _deadline->setSingleShot(true);
        // _timedOut is set before the cancel, so that when the cancellation surfaces as an error,
        // run already sees the run as timed out and rethrows a send time-out.
        QObject::connect(_deadline.get(), &Timer::timeout, _token.get(), [this] {
            _timedOut = true;
            _token->cancel(QStringLiteral("The transfer deadline passed"));
        });
        _deadline->start(*policy.deadline);
    }
}

TransferRun::~TransferRun()
{
    // The caller token can outlive this run, so the follow connection is cut here; later caller
    // cancellations then no longer reach the run token.
    QObject::disconnect(_follow);
}

} // namespace kestrova
