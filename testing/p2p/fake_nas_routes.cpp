/*
 * Answers the fake NAS's HTTP routes: an echo of the request, a health record, a file list,
 * handoff routes and the contents of two files. File contents are never stored. Each byte comes
 * from one fixed pseudo-random table indexed by offset modulo a prime period, so any range can be
 * produced and checked from its offset alone. Content routes honour a single byte range and count
 * uploaded bodies without keeping them.
 */
#include "p2p/fake_nas_routes.h"

#include "p2p/fake_nas_handoff_route.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>

namespace ksv::testing {
namespace {

// A prime period, so that an offset error of a power of two shows.
constexpr std::size_t period = 65521;

// Built once on first use by a 32-bit xorshift generator that keeps the top byte of each state;
// the fixed seed makes every run yield the same table.
const std::array<std::uint8_t, period> &pattern()
{
    static const auto table = [] {
        std::array<std::uint8_t, period> bytes{};
        std::uint32_t state = 0x9E3779B9u;
        for (std::size_t i = 0; i < period; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = static_cast<std::uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return table;
}

// Returns the first field with exactly this name; the comparison is case-sensitive, so callers
// pass lower-case names.
const std::string *header(const FakeNasRequest &request, std::string_view name)
{
    for (const auto &[key, value] : request.headers) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

// The body is serialized once, and content-length is its byte size unless the caller asks to leave
// it out.
FakeNasResponse json(int status, const nlohmann::json &body, bool withLength = true)
{
    FakeNasResponse response;
    response.status = status;
    response.text = body.dump();
    response.headers.emplace_back("content-type", "application/json");
    if (withLength)
        response.headers.emplace_back("content-length", std::to_string(response.text->size()));
    return response;
}

// Only a whole run of decimal digits that fits in 64 bits counts; empty text, a sign, trailing
// characters or overflow give nullopt.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against `size`: [first, last], or
// nullopt when it cannot be met.
std::optional<std::pair<std::uint64_t, std::uint64_t>> byteRange(std::string_view text, std::uint64_t size)
{
    // Lists of several ranges are refused, as is any range against an empty file.
    if (!text.starts_with("bytes=") || text.find(',') != std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(6);
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos || size == 0)
        return std::nullopt;
    const auto first = number(text.substr(0, dash));
    const auto last = number(text.substr(dash + 1));
    // A suffix range is capped at the size; with size 1000, "bytes=-100" gives [900, 999] and
    // "bytes=-5000" gives [0, 999].
    if (!first && last) {
        const std::uint64_t suffix = std::min(*last, size);
        return std::make_pair(size - suffix, size - 1);
    }
    // With size 1000, "bytes=500-" gives [500, 999], "bytes=200-5000" is capped to [200, 999], and
    // "bytes=1000-" cannot be met.
    if (!first || *first >= size)
        return std::nullopt;
    return std::make_pair(*first, last ? std::min(*last, size - 1) : size - 1);
}

FakeNasResponse fileContent(const FakeNasRequest &request, std::uint64_t size)
{
    // An upload is answered with the byte count the server counted; its content is not kept.
    if (request.method == "PUT") // new content, counted and dropped
        return json(200, {{"received", request.bodyBytes}});
    if (request.method != "GET" && request.method != "HEAD")
        return json(405, {{"code", "METHOD_NOT_ALLOWED"}});
    FakeNasResponse response;
    response.headers.emplace_back("content-type", "application/octet-stream");
    response.headers.emplace_back("accept-ranges", "bytes");
    std::uint64_t first = 0;
    std::uint64_t length = size;
    // For example, size 1000 with "bytes=10-19" gives status 206, content-range "bytes
    // 10-19/1000", content-length 10 and pattern bytes 10 to 19.
    if (const std::string *range = header(request, "range")) {
        const auto wanted = byteRange(*range, size);
        if (!wanted) {
            // The 416 answer names the full size so the client can form a range that fits.
            FakeNasResponse refused = json(416, {{"code", "RANGE_NOT_SATISFIABLE"}});
            refused.headers.emplace_back("content-range", "bytes */" + std::to_string(size));
            return refused;
        }
        first = wanted->first;
        length = wanted->second - wanted->first + 1;
        response.status = 206;
        response.headers.emplace_back("content-range", "bytes " + std::to_string(first) + "-"
                                                           + std::to_string(wanted->second) + "/"
                                                           + std::to_string(size));
    }
    response.headers.emplace_back("content-length", std::to_string(length));
    // HEAD gets the same headers, but its file offset and length are not set here, so no file
    // bytes are attached.
    if (request.method == "GET") {
        response.fileOffset = first;
        response.fileLength = length;
    }
    return response;
}

} // namespace

std::uint8_t FakeNasRoutes::fileByte(std::uint64_t offset)
{
    return pattern()[offset % period];
}

std::span<const std::uint8_t> FakeNasRoutes::fileRun(std::uint64_t offset, std::uint64_t length)
{
    // A run never crosses the table's end; for example, offset 70000 starts at index 4479 and
    // holds at most 61042 bytes, so callers loop for longer lengths.
    const std::size_t start = offset % period;
    return {pattern().data() + start, static_cast<std::size_t>(std::min<std::uint64_t>(period - start, length))};
}

FakeNasResponse FakeNasRoutes::answer(const FakeNasRequest &request) const
{
    // Routes match without the query string, while echo still reports the full path.
    const std::string path = request.path.substr(0, request.path.find('?'));
    if (path == "/api/v1/echo") {
        nlohmann::json headers = nlohmann::json::array();
        for (const auto &[name, value] : request.headers)
            headers.push_back({name, value});
        return json(200, {{"method", request.method},
                          {"path", request.path},
                          {"authority", request.authority},
                          {"scheme", request.scheme},
                          {"headers", headers},
                          {"body_bytes", request.bodyBytes},
                          {"body_sha256", request.bodySha256}});
    }
    if (path == "/api/v1/health" && request.method == "GET")
        return json(200, {{"status", "ok"}, {"device_id", "nas-fake-0001"}, {"version", "1.4.2"}, {"platform", "linux"}});
    if (path == "/api/v1/files" && request.method == "GET") {
        // Without a length, so that the proxy has to frame it itself.
        return json(200,
                    {{"items",
                      {{{"id", smallFileId}, {"name", "notes.txt"}, {"size", smallFileSize}},
                       {{"id", largeFileId}, {"name", "holiday.mkv"}, {"size", _largeFileSize}}}}},
                    false);
    }
    // Handoff routes are tried before the two file content routes, and any answer they give wins.
    if (auto handoff = fakeHandoffAnswer(request, path))
        return *handoff;
    if (path == "/api/v1/files/" + std::string(smallFileId) + "/content")
        return fileContent(request, smallFileSize);
    if (path == "/api/v1/files/" + std::string(largeFileId) + "/content")
        return fileContent(request, _largeFileSize);
    // Any other path, or a route's path with a method not handled above, gets 404.
    return json(404, {{"code", "NOT_FOUND"}, {"message", "no such route"}});
}

} // namespace ksv::testing
