/*
 * Builds a multipart/form-data body in memory. Each field or file appends one part, in the order
 * added, delimited by a boundary drawn from 16 random bytes. toBody appends the closing delimiter
 * and pairs the bytes with a content type that names the same boundary.
 */
#include "core/bugreport/multipart_form.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace kestrova {
namespace {

// Quotes, CR and LF would end the header value early; they travel
// percent-encoded, as browsers send them.
QByteArray headerQuoted(const QString &value)
{
    QByteArray out = value.toUtf8();
    // For example, a"b is sent as "a%22b".
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}

} // namespace

MultipartForm::MultipartForm()
{
    std::array<unsigned char, 16> random{};
    // RAND_bytes returns 1 on success. Content is never escaped, so the boundary only has to be
    // unlikely to appear in it.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        throw std::runtime_error("the secure random generator failed");
    // The 16 bytes become 32 hex characters after the prefix.
    _boundary = "----kestrova-" + QByteArray(reinterpret_cast<const char *>(random.data()), 16).toHex();
}

void MultipartForm::addPart(const QByteArray &headers, const QByteArray &content)
{
    // Each part is a delimiter line, headers that each end in CRLF, a blank line, then the content
    // and a CRLF.
    _body += "--" + _boundary + "\r\n" + headers + "\r\n" + content + "\r\n";
}

void MultipartForm::addField(const QString &name, const QByteArray &value)
{
    addPart("Content-Disposition: form-data; name=" + headerQuoted(name) + "\r\n", value);
}

void MultipartForm::addFile(const QString &name, const QString &filename, const QString &contentType,
                            const QByteArray &bytes)
{
    addPart("Content-Disposition: form-data; name=" + headerQuoted(name) + "; filename=" + headerQuoted(filename) +
                "\r\nContent-Type: " + contentType.toUtf8().replace('\r', "").replace('\n', "") + "\r\n",
            bytes);
}

RequestBody MultipartForm::toBody() const
{
    // The closing delimiter ends with "--".
    return RequestBody::fromBytes(_body + "--" + _boundary + "--\r\n",
                                  QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(_boundary));
}

} // namespace kestrova
