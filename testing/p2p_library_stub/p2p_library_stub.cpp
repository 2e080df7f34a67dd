// A stand-in for the P2P library: the same C exports with answers scripted
// through KsvStubScript, and a record of the calls read through KsvStubCalls.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Exports C functions that answer from a JSON script and record each call in a JSON record, both
// guarded by one mutex. KsvStubScript replaces the script. Each answering export logs its
// arguments or bumps a counter in `calls`, then returns a malloc'd copy of the scripted text, or
// of a built-in fallback, through give, which raises "outstanding". KsvFree lowers it again, so a
// test can check that every answer was freed. KsvStubCalls copies the record without going through
// give, so its copy is not counted, and with KSV_STUB_MINIMAL defined the NAT probe and handoff
// exports are left out.
#define KSV_STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Every export takes this before it reads or writes script or calls.
std::mutex mutex;
nlohmann::ordered_json script = nlohmann::ordered_json::object();
nlohmann::ordered_json calls = {{"connect", nlohmann::ordered_json::array()},
                                {"close", 0},
                                {"close_for", nlohmann::ordered_json::array()},
                                {"handoff", nlohmann::ordered_json::array()},
                                {"probe_nat", 0},
                                {"outstanding", 0}};

// The caller must already hold mutex. The copy includes the terminating NUL and is to be released
// through KsvFree.
char *give(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    calls["outstanding"] = calls["outstanding"].get<int>() + 1;
    return copy;
}

// Returns the scripted entry only when it is a JSON string. A missing key or a non-string value
// falls back, and so does every name before the first KsvStubScript, since script starts as an
// empty object.
std::string scripted(const char *name, const std::string &fallback)
{
    const auto found = script.find(name);
    return found != script.end() && found->is_string() ? found->get<std::string>() : fallback;
}

} // namespace

// {"connect": text, "handoff": text, "nat": text}: the answers to give.
KSV_STUB_EXPORT void KsvStubScript(const char *document)
{
    std::lock_guard lock(mutex);
    // Replaces the whole script, so keys left out of the new document fall back to their defaults.
    script = nlohmann::ordered_json::parse(document);
}

// The calls so far; "outstanding" counts answers not yet freed.
KSV_STUB_EXPORT char *KsvStubCalls()
{
    std::lock_guard lock(mutex);
    const std::string text = calls.dump();
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

KSV_STUB_EXPORT char *KsvPing()
{
    std::lock_guard lock(mutex);
    return give("pong");
}

KSV_STUB_EXPORT void KsvFree(char *p)
{
    // A null pointer returns before the lock and leaves the outstanding count as it was.
    if (!p)
        return;
    std::lock_guard lock(mutex);
    calls["outstanding"] = calls["outstanding"].get<int>() - 1;
    std::free(p);
}

KSV_STUB_EXPORT char *KsvConnect(const char *cfgJSON)
{
    std::lock_guard lock(mutex);
    // A null config is recorded as an empty string, so the count of connect entries always equals
    // the number of calls.
    calls["connect"].push_back(cfgJSON ? cfgJSON : "");
    return give(scripted("connect", R"({"ok":false,"stage":"signal","failed_at":"offer","timing":{}})"));
}

KSV_STUB_EXPORT void KsvClose()
{
    std::lock_guard lock(mutex);
    calls["close"] = calls["close"].get<int>() + 1;
}

KSV_STUB_EXPORT void KsvCloseFor(const char *id)
{
    std::lock_guard lock(mutex);
    calls["close_for"].push_back(id ? id : "");
}

#ifndef KSV_STUB_MINIMAL
KSV_STUB_EXPORT char *KsvProbeNAT()
{
    std::lock_guard lock(mutex);
    calls["probe_nat"] = calls["probe_nat"].get<int>() + 1;
    return give(scripted("nat", R"({"nat_type":"unknown"})"));
}

KSV_STUB_EXPORT char *KsvHandoff(const char *sessionID, const char *fileID, std::int64_t expiresUnix)
{
    std::lock_guard lock(mutex);
    // Each handoff is recorded as the array [sessionID, fileID, expiresUnix], with null ids given
    // as empty strings.
    calls["handoff"].push_back({sessionID ? sessionID : "", fileID ? fileID : "", expiresUnix});
    return give(scripted("handoff", R"({"ok":false,"error":"no session"})"));
}
#endif
