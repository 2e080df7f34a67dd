#include "core/network/http_response.h"

#include "core/network/response_stream.h"

namespace kestrova {

// Gives the response's streamed body when its data holds a stream, and null for any other kind of
// data.
std::shared_ptr<ResponseStream> HttpResponse::stream() const
{
    if (const auto *stream = std::get_if<std::shared_ptr<ResponseStream>>(&data))
        return *stream;
    return nullptr;
}

} // namespace kestrova
