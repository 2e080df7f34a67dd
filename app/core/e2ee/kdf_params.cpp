/*
 * Reads and writes a key record's Argon2id settings as JSON and checks them against fixed bounds.
 * fromJson checks every field's type first and only then the bounds. As a result, a malformed
 * record raises JsonDecodeError and a well-formed but extreme one raises E2eeFormatException.
 * Callers that derive keys call requireWithinBounds again through kekArgon2id.
 */
#include "core/e2ee/kdf_params.h"

#include "core/e2ee/e2ee_format_exception.h"

namespace kestrova {
namespace {

// A missing key and a number that is not an integer, such as 3.5 or "3", fail alike, with the
// field named in the message.
qint64 requireInteger(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        throw JsonDecodeError(std::string("kdf_params.") + key + " must be an integer");
    return found->get<qint64>();
}

} // namespace

// Every bound is inclusive. For example, memory 8192 KiB passes and 8191 fails; iterations 0 and
// parallelism 17 both fail.
bool KdfParams::withinBounds() const
{
    return memory >= minMemory && memory <= maxMemory && iterations >= 1 && iterations <= maxIterations
        && parallelism >= 1 && parallelism <= maxParallelism;
}

void KdfParams::requireWithinBounds() const
{
    if (!withinBounds())
        throw E2eeFormatException(QStringLiteral("The encryption key record asks for key derivation settings "
                                                 "outside the supported range."));
}

// Writes the algorithm text as stored, even when it is not "argon2id", so reading and writing a
// record keeps it unchanged.
Json KdfParams::toJson() const
{
    return Json{{"algorithm", json::utf8(algorithm)},
                {"memory", memory},
                {"iterations", iterations},
                {"parallelism", parallelism}};
}

KdfParams KdfParams::fromJson(const Json &object)
{
    json::requireObject(object, "kdf_params");
    KdfParams params;
    // When the key is absent, the default "argon2id" set by the struct's initializer stays in
    // place.
    if (const auto algorithm = object.find("algorithm"); algorithm != object.end()) {
        if (!algorithm->is_string())
            throw JsonDecodeError("kdf_params.algorithm must be a string");
        params.algorithm = json::text(algorithm->get<std::string>());
    }
    params.memory = requireInteger(object, "memory");
    params.iterations = requireInteger(object, "iterations");
    params.parallelism = requireInteger(object, "parallelism");
    // Runs last, so a type error in any field is reported before any out-of-range value.
    params.requireWithinBounds();
    return params;
}

} // namespace kestrova
