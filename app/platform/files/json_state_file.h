#pragma once

#include "platform/json/json.h"

#include <QString>

#include <stdexcept>

namespace kestrova {

class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON object kept in one file. Writes go to "<name>.tmp" and are renamed
// over the target, so a crash never leaves half a document behind; a missing
// or corrupt file reads as an empty object.
class JsonStateFile {
public:
    explicit JsonStateFile(QString path);

    const QString &path() const { return _path; }
    Json read() const;
    void write(const Json &document) const; // throws StateFileError

private:
    QString _path;
};

} // namespace kestrova
