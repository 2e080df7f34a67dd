#pragma once

#include <QtGlobal>

#include <stdexcept>
#include <string>

namespace kestrova {

// A file over the open cache's limit: refused before anything is downloaded
// when the NAS says so, or as soon as more arrived.
class OpenTooLargeException : public std::runtime_error {
public:
    explicit OpenTooLargeException(qint64 limit)
        : std::runtime_error("OpenTooLargeException: over " + std::to_string(limit) + " bytes"), _limit(limit)
    {
    }
    qint64 limit() const { return _limit; }

private:
    qint64 _limit;
};

// What arrived does not begin with "%PDF-"; nothing of it was kept.
class NotAPdfException : public std::runtime_error {
public:
    NotAPdfException() : std::runtime_error("NotAPdfException") {}
};

// The caller stopped waiting.
class OpenCancelled : public std::runtime_error {
public:
    OpenCancelled() : std::runtime_error("OpenCancelled") {}
};

} // namespace kestrova
