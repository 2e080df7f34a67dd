/*
 * Holds handed-over files until the handler takes them. addBatch turns host elements into paths
 * and counts, add removes duplicates, takeBatch resets the counts, and clear empties the paths.
 * Each real change emits changed. The providers wire the release callback to the host channel.
 */
#include "features/open/incoming_files.h"

#include "features/open/incoming_file_channel.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"

#include <QSet>
#include <QVariantMap>

namespace kestrova {

void IncomingFiles::addBatch(const QVariantList &elements, int failed, int tooLarge)
{
    QStringList paths;
    for (const QVariant &element : elements) {
        if (element.typeId() == QMetaType::QString) {
            paths.append(element.toString());
            continue;
        }
        if (element.typeId() == QMetaType::QVariantMap) {
            const QVariantMap item = element.toMap();
            const QVariant path = item.value(QStringLiteral("path"));
            if (path.typeId() == QMetaType::QString) {
                paths.append(path.toString());
                continue;
            }
            const QVariant uri = item.value(QStringLiteral("uri"));
            // A map with a string uri but no string path has its resource released in the
            // background, and it still counts as failed.
            if (uri.typeId() == QMetaType::QString)
                detach(_release(uri.toString()), this, QStringLiteral("incoming"));
        }
        // Every element that is neither a string nor a map with a string path lands here, for
        // example a number or a map without "path".
        ++failed;
    }
    _tooLarge += tooLarge;
    _failed += failed;
    // The earlier snapshot shows whether add emitted. If it did not, a change to the counts alone
    // still emits once.
    const QStringList before = _paths;
    add(paths);
    if (_paths == before && (failed > 0 || tooLarge > 0))
        emit changed();
}

void IncomingFiles::add(const QStringList &paths)
{
    // Seeding with the pending paths and inserting as it goes drops duplicates both against
    // earlier deliveries and within this one. For example, [a, b, a] added onto [b] adds only a.
    QSet<QString> seen(_paths.cbegin(), _paths.cend());
    QStringList fresh;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            fresh.append(path);
        }
    }
    if (fresh.isEmpty())
        return;
    _paths.append(fresh);
    emit changed();
}

TakenIncomingBatch IncomingFiles::takeBatch()
{
    return {std::exchange(_failed, 0), std::exchange(_tooLarge, 0)};
}

void IncomingFiles::clear()
{
    if (_paths.isEmpty())
        return;
    _paths.clear();
    emit changed();
}

void IncomingAccessEnded::signal()
{
    ++_count;
    emit changed();
}

const Provider<IncomingRelease> incomingReleaseProvider{"incomingRelease", [](Container &c) {
    MethodChannelRegistry &host = c.read(methodChannelRegistryProvider);
    return std::make_unique<IncomingRelease>([&host](QString uri) { return releaseIncomingItem(host, uri); });
}};

const Provider<IncomingFiles> incomingFilesProvider{
    "incomingFiles", [](Container &c) { return std::make_unique<IncomingFiles>(c.read(incomingReleaseProvider)); }};

const Provider<IncomingAccessEnded> incomingAccessEndedProvider{
    "incomingAccessEnded", [](Container &) { return std::make_unique<IncomingAccessEnded>(); }};

} // namespace kestrova
