/*
 * Turns a parsed request target into a routing decision for the loopback proxy and filters the
 * fields that go upstream. routeLoopbackTarget splits the path from the query, decodes the path
 * and picks notFound, badRequest, handoff or forward. For a handoff, handoffUpstreamTarget then
 * checks the path against the handoff table. upstreamFields copies the incoming fields in lower
 * case and leaves out the ones the proxy deals with itself.
 */
#include "internal/p2p/loopback_request.h"

#include "internal/p2p/url_path.h"

namespace ksv {
namespace {

bool isForwardingField(std::string_view name)
{
    // Lowering the name once makes the match case-insensitive, so "X-Forwarded-For" and
    // "x-forwarded-for" are both dropped.
    const std::string lower = lowerCase(name);
    return lower == "forwarded" || lower == "x-forwarded-for" || lower == "x-forwarded-host"
        || lower == "x-forwarded-proto";
}

} // namespace

LoopbackTarget routeLoopbackTarget(std::string_view target, std::string_view pathToken)
{
    LoopbackTarget route;
    const std::size_t question = target.find('?');
    route.rawPath = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        route.query = std::string(target.substr(question + 1));
    // An empty path, or one that does not start with '/' (such as "*" or an absolute URL), keeps
    // the default kind, notFound.
    if (route.rawPath.empty() || route.rawPath.front() != '/')
        return route;
    const auto decoded = unescapePath(route.rawPath);
    if (!decoded) {
        route.kind = LoopbackTarget::Kind::badRequest;
        return route;
    }
    route.decodedPath = *decoded;

    // The handoff check runs before the token check, so a path under "/h/" is never forwarded.
    if (route.decodedPath.starts_with("/h/")) {
        route.kind = LoopbackTarget::Kind::handoff;
        return route;
    }
    // With token "abc" the prefix is "/abc/". Cutting prefix.size() - 1 characters keeps the
    // leading '/', so "/abc/x" goes upstream as "/x".
    const std::string prefix = "/" + std::string(pathToken) + "/";
    if (!route.decodedPath.starts_with(prefix))
        return route;
    // Keep the client's own escaping of the rest of the path where it can be cut.
    route.upstreamTarget = route.rawPath.starts_with(prefix) ? route.rawPath.substr(prefix.size() - 1)
                                                             : escapePath(route.decodedPath.substr(prefix.size() - 1));
    // The query goes back on exactly as the client sent it, never decoded.
    if (route.query)
        route.upstreamTarget += "?" + *route.query;
    route.kind = LoopbackTarget::Kind::forward;
    return route;
}

std::optional<std::string> handoffUpstreamTarget(const LoopbackTarget &target, HandoffTable &table)
{
    // The raw path must equal the standard escaping of the decoded one. Any other spelling of the
    // same path, such as an escaped '/', is refused here.
    if (target.kind != LoopbackTarget::Kind::handoff || escapePath(target.decodedPath) != target.rawPath)
        return std::nullopt;
    // substr(3) skips "/h/". The key runs up to the next '/' or to the end of the path.
    const std::string rest = target.decodedPath.substr(3);
    const std::string key = rest.substr(0, rest.find('/'));
    const auto contentPath = table.lookup(key);
    // The whole path must be "/h/" + key + content path. For example, key "k" with content path
    // "/a/b" accepts only "/h/k/a/b" and refuses any longer or shorter path.
    if (!contentPath || target.decodedPath != "/h/" + key + *contentPath)
        return std::nullopt;
    std::string upstream = *contentPath;
    if (target.query)
        upstream += "?" + *target.query;
    return upstream;
}

HttpFields upstreamFields(const HttpFields &incoming)
{
    HttpFields fields;
    for (const HttpField &item : incoming) {
        const std::string name = lowerCase(item.name);
        // Each filter sees the lowered name. isHopByHopField also gets the whole incoming list,
        // not only this field.
        if (name == "host" || name == "expect" || isHopByHopField(incoming, name) || isForwardingField(name))
            continue;
        fields.push_back({name, item.value});
    }
    return fields;
}

} // namespace ksv
