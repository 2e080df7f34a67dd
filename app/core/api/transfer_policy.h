#pragma once

#include "core/http/cancel_token.h"
#include "core/http/http_error.h"
#include "core/http/request_options.h"
#include "platform/time/clock.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

// Time limits of long transfers: the connect time-out, the silence allowed
// between received data, and a deadline for the whole send.
struct TransferPolicy {
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> deadline;

    // File, chunk, report and bundle downloads and authenticated images.
    static const TransferPolicy downloads;
    // Sending the body of an upload request.
    static const TransferPolicy uploadBody;

    RequestOptions options(HttpHeaders headers = {}, std::optional<ResponseType> responseType = std::nullopt) const;

    // Runs `request` with this policy's options and a cancel token of its own
    // that follows `callerToken`. A request still running at the deadline is
    // cancelled and fails as a send time-out; a cancellation by the caller
    // stays a cancellation.
    template <class T>
    static QCoro::Task<T> run(Clock &clock, TransferPolicy policy,
                              std::function<QCoro::Task<T>(RequestOptions options, CancelTokenPtr cancelToken)> request,
                              CancelTokenPtr callerToken);
};

// The cancel token and deadline timer of one TransferPolicy::run.
class TransferRun {
public:
    TransferRun(Clock &clock, const TransferPolicy &policy, const CancelTokenPtr &callerToken);
    ~TransferRun();
    TransferRun(const TransferRun &) = delete;
    TransferRun &operator=(const TransferRun &) = delete;

    const CancelTokenPtr &token() const { return _token; }
    bool timedOut() const { return _timedOut; }

private:
    CancelTokenPtr _token = CancelToken::create();
    QMetaObject::Connection _follow;
    std::unique_ptr<Timer> _deadline;
    bool _timedOut = false;
};

template <class T>
QCoro::Task<T> TransferPolicy::run(Clock &clock, TransferPolicy policy,
                                   std::function<QCoro::Task<T>(RequestOptions, CancelTokenPtr)> request,
                                   CancelTokenPtr callerToken)
{
    TransferRun transfer(clock, policy, callerToken);
    std::optional<HttpError> failure;
    try {
        co_return co_await request(policy.options(), transfer.token());
    } catch (const HttpError &error) {
        failure = error;
    }
    if (failure->type() == HttpErrorType::cancel && transfer.timedOut())
        throw HttpError::timedOut(HttpErrorType::sendTimeout, failure->request(), *policy.deadline);
    throw *failure;
}

} // namespace kestrova
