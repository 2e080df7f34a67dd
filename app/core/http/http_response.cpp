/*
 * Reads the stream out of a response's data and names the redirect statuses.
 */
#include "core/http/http_response.h"

#include "core/http/response_stream.h"

namespace kestrova {

std::shared_ptr<ResponseStream> HttpResponse::stream() const
{
    // Null whenever the data holds anything but a stream.
    if (const auto *stream = std::get_if<std::shared_ptr<ResponseStream>>(&data))
        return *stream;
    return nullptr;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace kestrova
