/*
 * Hands a streamed answer's body to a coroutine reader. `next` takes whatever body the exchange
 * holds, or else waits for its progressed signal and checks again, and ends with none or with the
 * exchange's failure. `close` and the destructor abort an exchange that is still running.
 */
#include "core/http/response_stream.h"

#include "core/http/http_exchange.h"

#include "platform/async/next_signal.h"

namespace kestrova {

ResponseStream::ResponseStream(std::shared_ptr<HttpExchange> exchange) : _exchange(std::move(exchange)) {}

ResponseStream::~ResponseStream()
{
    close();
}

QCoro::Task<std::optional<QByteArray>> ResponseStream::next()
{
    auto exchange = _exchange; // the stream may be dropped while this waits
    for (;;) {
        // Buffered body is checked before the end, so chunks that arrived before a failure are
        // still delivered first.
        if (exchange->hasBody())
            co_return exchange->takeBody();
        if (exchange->isFinished()) {
            if (exchange->failure())
                throw *exchange->failure();
            co_return std::nullopt;
        }
        co_await nextSignal(exchange.get(), &HttpExchange::progressed);
    }
}

void ResponseStream::close()
{
    if (_exchange && !_exchange->isFinished())
        _exchange->abort(HttpErrorType::cancel, QStringLiteral("The response stream was closed"));
}

} // namespace kestrova
