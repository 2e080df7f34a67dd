#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace kestrova {

class HttpExchange;

// The body of a streamed answer, read chunk by chunk while it arrives. The
// request's receive time-out and cancel token keep applying while it is read.
class ResponseStream {
public:
    explicit ResponseStream(std::shared_ptr<HttpExchange> exchange);
    ~ResponseStream();
    ResponseStream(const ResponseStream &) = delete;
    ResponseStream &operator=(const ResponseStream &) = delete;

    // The next chunk; none once the body ended. Throws HttpError when the
    // transfer fails, times out or is cancelled.
    QCoro::Task<std::optional<QByteArray>> next();
    // Stops receiving; a waiting `next` fails as a cancellation.
    void close();

private:
    std::shared_ptr<HttpExchange> _exchange;
};

} // namespace kestrova
