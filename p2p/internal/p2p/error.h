#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace ksv {

// What a failure is, for callers that must tell failures apart; the text is
// what reaches logs and result documents.
enum class ErrorKind {
    other,
    timeLimit,       // a time limit ended
    noReflexive,     // no STUN server gave a reflexive address
    punchTimeout,    // the hole punch got no reply in time
    malformed,       // a sealed envelope could not be opened or decoded
    replay,          // a sealed body was sent outside the replay window
    sessionMismatch, // an answer belongs to another signalling session
    signal,          // a signalling request failed
    pin,             // the peer's certificate key is not the pinned one
};

// A failure as a value: the library never throws out of its API.
class Error {
public:
    Error(ErrorKind kind, std::string text, std::int64_t detail = 0)
        : _kind(kind), _text(std::move(text)), _detail(detail)
    {
    }

    ErrorKind kind() const { return _kind; }
    bool is(ErrorKind kind) const { return _kind == kind; }
    const std::string &text() const { return _text; }
    // A number some kinds carry: the packets of other senders during a punch.
    std::int64_t detail() const { return _detail; }

    // The same failure with a different text (context added, secrets hidden).
    Error withText(std::string text) const { return Error(_kind, std::move(text), _detail); }

private:
    ErrorKind _kind;
    std::string _text;
    std::int64_t _detail;
};

// The fixed failures of the library.
Error errNoReflexive();
Error errPunchTimeout(std::int64_t foreignPackets);
Error errMalformed();
Error errReplay();
Error errSessionMismatch();
Error errTimeLimit();

// Either a value or the failure that prevented it.
template <typename T>
class Result {
public:
    // Only for containers and async plumbing that need an empty slot.
    Result() : _state(std::in_place_index<1>, Error(ErrorKind::other, "p2p: no result")) {}
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : _state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return _state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() { return std::get<0>(_state); }
    const T &value() const { return std::get<0>(_state); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }

    const Error &error() const { return std::get<1>(_state); }

private:
    std::variant<T, Error> _state;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : _error(std::move(error)), _failed(true) {}

    bool ok() const { return !_failed; }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return _error; }

private:
    Error _error{ErrorKind::other, {}};
    bool _failed = false;
};

} // namespace ksv
