#include "core/config/service_endpoints.h"

#include <QtGlobal>

namespace kestrova {

QString cloudApiBaseUrl()
{
    QString origin = qEnvironmentVariable("KESTROVA_CLOUD_API_URL");
    if (origin.isEmpty())
        origin = QStringLiteral(KESTROVA_CLOUD_API_URL);
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

} // namespace kestrova
