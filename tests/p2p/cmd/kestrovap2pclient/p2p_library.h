/*
 * Loads the built P2P library with dlopen from beside the test program and turns its exported C
 * functions into member calls that return std::string. The single instance is built on the first
 * call to instance(). Its constructor resolves every export up front and throws if the library or
 * any symbol is missing, so later calls never check their pointers. Each function that returns
 * text passes through take(), which copies the C string and hands the original back to the
 * library's own free function.
 */
#pragma once

#include "support/beside_test_program.h"

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ksv::testing {

// The built library as the application sees it: loaded at run time, reached
// only through its seven C functions. Every string it returns goes back
// through KsvFree at once.
class P2PLibrary {
public:
    static P2PLibrary &instance()
    {
        static P2PLibrary library; // never unloaded: its threads live on
        return library;
    }

    std::string connect(const char *cfgJSON) const { return take(_connect(cfgJSON)); }
    std::string handoff(const char *sessionID, const char *fileID, std::int64_t expiresUnix) const
    {
        return take(_handoff(sessionID, fileID, expiresUnix));
    }
    void close() const { _close(); }
    void closeFor(const char *id) const { _closeFor(id); }
    std::string probeNAT() const { return take(_probeNAT()); }
    std::string ping() const { return take(_ping()); }

private:
    P2PLibrary()
    {
        // RTLD_NOW binds all of the library's symbols at load, so a broken build fails here rather
        // than at the first call. RTLD_LOCAL keeps its symbols out of lookups made for other
        // loaded objects.
        _handle = dlopen(kestrova::testing::besideTestProgram(KSV_LIBRARY_PATH).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!_handle)
            throw std::runtime_error(dlerror());
        resolve(_connect, "KsvConnect");
        resolve(_handoff, "KsvHandoff");
        resolve(_close, "KsvClose");
        resolve(_closeFor, "KsvCloseFor");
        resolve(_probeNAT, "KsvProbeNAT");
        resolve(_ping, "KsvPing");
        resolve(_free, "KsvFree");
    }

    template <typename Function>
    void resolve(Function &function, const char *name)
    {
        function = reinterpret_cast<Function>(dlsym(_handle, name));
        if (!function)
            throw std::runtime_error(std::string("missing export ") + name);
    }

    // Throws on null before any copy is made. The copy is taken before _free runs, so the returned
    // string never points into released memory.
    std::string take(char *text) const
    {
        if (!text)
            throw std::runtime_error("the library returned no string");
        std::string copy(text);
        _free(text);
        return copy;
    }

    void *_handle = nullptr;
    char *(*_connect)(const char *) = nullptr;
    char *(*_handoff)(const char *, const char *, std::int64_t) = nullptr;
    void (*_close)() = nullptr;
    void (*_closeFor)(const char *) = nullptr;
    char *(*_probeNAT)() = nullptr;
    char *(*_ping)() = nullptr;
    void (*_free)(char *) = nullptr;
};

} // namespace ksv::testing
