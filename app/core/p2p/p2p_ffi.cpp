/*
 * Finds the native P2P library beside the running program, opens it with the dynamic loader and
 * keeps its exports as typed function pointers in a P2PFfi value. The pointers start null, so load
 * must succeed before any instance method is used. connect, probeNat and handoffPath pass the
 * library's text answers through takeObject, which frees them with the library's own KsvFree and
 * then decodes a JSON object.
 */
#include "core/p2p/p2p_ffi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace kestrova {
namespace {

// Returns the export cast to the caller's function type; a missing optional export comes back
// null, which hasProbeNat, hasHandoff and the optional calls test.
template <class Fn>
Fn lookUp(void *library, const char *name, bool required)
{
    void *symbol = dlsym(library, name);
    if (!symbol && required)
        throw P2PLibraryError(std::string("P2P library lacks ") + name);
    return reinterpret_cast<Fn>(symbol);
}

} // namespace

QString P2PFfi::libraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("kestrovap2p.dll");
#else
    return QStringLiteral("libkestrovap2p.so");
#endif
}

std::optional<QString> P2PFfi::defaultLibraryPath(const QString &programDirectory)
{
    if (programDirectory.isEmpty())
        return std::nullopt;
    const QDir directory(programDirectory);
    // The program directory is tried before its native folder, so a copy directly beside the
    // executable wins.
    for (const QString &candidate :
         {directory.filePath(libraryFileName()), directory.filePath(QStringLiteral("native/") + libraryFileName())}) {
        const QFileInfo file(candidate);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

QString P2PFfi::programDirectory()
{
    // Resolved by Qt from the executable itself (/proc/self/exe on Linux).
    return QCoreApplication::applicationDirPath();
}

P2PFfi P2PFfi::load(const QString &programDirectory)
{
    const auto path = defaultLibraryPath(programDirectory);
    if (!path)
        throw P2PLibraryError(libraryFileName().toStdString() + " not found beside the program");
    // Never closed: the library's session registry lives as long as the process.
    void *library = dlopen(QFile::encodeName(*path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = dlerror();
        throw P2PLibraryError(reason ? reason : "the P2P library could not be opened");
    }
    P2PFfi ffi;
    // Only the presence of KsvPing is required; its address is not kept.
    lookUp<void *>(library, "KsvPing", true);
    ffi._free = lookUp<FreeFn>(library, "KsvFree", true);
    ffi._connect = lookUp<ConnectFn>(library, "KsvConnect", true);
    ffi._close = lookUp<CloseFn>(library, "KsvClose", true);
    ffi._closeFor = lookUp<CloseForFn>(library, "KsvCloseFor", true);
    // These two exports may be absent and their pointers then stay null.
    ffi._probeNat = lookUp<ProbeNatFn>(library, "KsvProbeNAT", false);
    ffi._handoff = lookUp<HandoffFn>(library, "KsvHandoff", false);
    return ffi;
}

Json P2PFfi::takeObject(char *returned) const
{
    if (!returned)
        throw P2PLibraryError("the P2P library returned nothing");
    std::string text;
    // Copying into a std::string can throw; the library's buffer is then still freed before the
    // exception goes on.
    try {
        text = returned;
    } catch (...) {
        _free(returned);
        throw;
    }
    // Freed before parsing, so a decoding failure below cannot keep the library's buffer.
    _free(returned);
    std::optional<Json> parsed = json::parse(text);
    if (!parsed)
        throw JsonDecodeError("the P2P library's answer is not JSON");
    if (!parsed->is_object())
        throw JsonDecodeError("the P2P library's answer is not an object");
    return std::move(*parsed);
}

Json P2PFfi::connect(const std::string &config) const
{
    // The library copies its arguments, so a std::string's buffer serves as the native one.
    return takeObject(_connect(config.c_str()));
}

void P2PFfi::close() const
{
    _close();
}

void P2PFfi::closeFor(const std::string &key) const
{
    _closeFor(key.c_str());
}

std::optional<QString> P2PFfi::probeNat() const
{
    if (!_probeNat)
        return std::nullopt;
    const Json answer = takeObject(_probeNat());
    const auto type = answer.find("nat_type");
    // A missing or non-text nat_type gives nothing rather than an error, while failures inside
    // takeObject still throw.
    if (type == answer.end() || !type->is_string())
        return std::nullopt;
    return json::text(type->get<std::string>());
}

std::optional<QString> P2PFfi::handoffPath(const std::string &key, const std::string &fileId,
                                           qint64 expiresUnix) const
{
    if (!_handoff)
        return std::nullopt;
    const Json answer = takeObject(_handoff(key.c_str(), fileId.c_str(), expiresUnix));
    const auto ok = answer.find("ok");
    const auto path = answer.find("path");
    // Any answer other than ok equal to true together with a text path, for example {"ok":false},
    // gives nothing.
    if (ok == answer.end() || *ok != true || path == answer.end() || !path->is_string())
        return std::nullopt;
    return json::text(path->get<std::string>());
}

} // namespace kestrova
