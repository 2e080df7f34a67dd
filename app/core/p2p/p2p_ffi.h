#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace kestrova {

// The P2P library could not be found, opened or called.
class P2PLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The opened P2P library and its exports. The library is taken only from the
// program's own directory or its "native" folder, never from the working
// directory or the system's search path, where a planted copy would run.
// Every call blocks: callers run them on background workers.
class P2PFfi {
public:
    // The library file's name on this system.
    static QString libraryFileName();
    // The first of <dir>/<name> and <dir>/native/<name> that is a file.
    static std::optional<QString> defaultLibraryPath(const QString &programDirectory);
    // The directory of the running program, resolved from its executable.
    static QString programDirectory();

    // Opens the library (the process keeps it loaded: its sessions outlive
    // the caller) and looks its exports up. Throws P2PLibraryError.
    static P2PFfi load(const QString &programDirectory);

    // KsvConnect with the configuration document; the decoded result object.
    // Throws P2PLibraryError or JsonDecodeError.
    Json connect(const std::string &config) const;
    void close() const;
    void closeFor(const std::string &key) const;
    // Nothing when the library has no NAT probe or its answer has no text "nat_type".
    std::optional<QString> probeNat() const;
    // The library's "/h/…" path, or nothing (no handoff export, or a refusal).
    std::optional<QString> handoffPath(const std::string &key, const std::string &fileId, qint64 expiresUnix) const;

    bool hasProbeNat() const { return _probeNat != nullptr; }
    bool hasHandoff() const { return _handoff != nullptr; }

private:
    using FreeFn = void (*)(char *);
    using ConnectFn = char *(*)(const char *);
    using CloseFn = void (*)();
    using CloseForFn = void (*)(const char *);
    using ProbeNatFn = char *(*)();
    using HandoffFn = char *(*)(const char *, const char *, std::int64_t);

    // Decodes a returned text as a JSON object and hands the text back to the
    // library in every case.
    Json takeObject(char *returned) const;

    FreeFn _free = nullptr;
    ConnectFn _connect = nullptr;
    CloseFn _close = nullptr;
    CloseForFn _closeFor = nullptr;
    ProbeNatFn _probeNat = nullptr;
    HandoffFn _handoff = nullptr;
};

} // namespace kestrova
