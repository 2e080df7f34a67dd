/*
 * Gives QML the shared formatters for byte sizes, relative ages and drive health as one singleton
 * per engine. Its clock comes from the engine's container, so ages are measured against the
 * application's clock rather than the system time read directly.
 */
#include "core/theme/components/formats.h"

#include "core/theme/components/drive_labels.h"
#include "core/utils/byte_format.h"
#include "core/utils/relative_time.h"
#include "platform/qml/qml_container.h"
#include "platform/time/clock.h"

#include <QQmlEngine>

namespace kestrova {

Formats *Formats::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // Owned by the engine: one per engine, like any singleton it creates.
    return new Formats(containerOf(qmlEngine).read(clockProvider));
}

QString Formats::formatBytes(double bytes) const
{
    // QML numbers arrive as doubles and are truncated to whole bytes.
    return kestrova::formatBytes(qint64(bytes));
}

QString Formats::relativeTime(const QDateTime &past) const
{
    // Milliseconds since the epoch are multiplied by 1000 to get the microseconds the Timestamp
    // expects.
    return kestrova::relativeTime(Timestamp::fromMicrosSinceEpoch(past.toMSecsSinceEpoch() * 1000), _clock.now());
}

QString Formats::drivesHealthyLabel(int healthy, int total, int unknown) const
{
    return kestrova::drivesHealthyLabel(healthy, total, unknown);
}

} // namespace kestrova
