#pragma once

#include <stdexcept>

namespace kestrova {

// What a PDF renderer reported; each failure's text is its class name.
class PdfPasswordRequired : public std::runtime_error {
public:
    PdfPasswordRequired() : std::runtime_error("PdfPasswordRequired") {}
};
class PdfEncryptedUnsupported : public std::runtime_error {
public:
    PdfEncryptedUnsupported() : std::runtime_error("PdfEncryptedUnsupported") {}
};
class PdfNotAPdf : public std::runtime_error {
public:
    PdfNotAPdf() : std::runtime_error("PdfNotAPdf") {}
};
class PdfUnreadable : public std::runtime_error {
public:
    PdfUnreadable() : std::runtime_error("PdfUnreadable") {}
};
class PdfStreamUnavailable : public std::runtime_error {
public:
    PdfStreamUnavailable() : std::runtime_error("PdfStreamUnavailable") {}
};
// No renderer is registered (the normal state of the desktop build).
class PhonePdfUnavailable : public std::runtime_error {
public:
    PhonePdfUnavailable() : std::runtime_error("PhonePdfUnavailable") {}
};

} // namespace kestrova
