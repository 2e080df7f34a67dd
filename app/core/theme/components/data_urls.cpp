#include "core/theme/components/data_urls.h"

namespace kestrova {

QUrl DataUrls::fromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // No media type: the image reader tells the format from the bytes themselves.
    return QUrl(QStringLiteral("data:;base64,") + QString::fromLatin1(bytes.toBase64()));
}

} // namespace kestrova
