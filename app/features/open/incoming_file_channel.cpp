/*
 * Connects the application and the host over the "kestrova/incoming" method channel. The
 * constructor installs a handler on the application registry that feeds host deliveries into
 * IncomingFiles and host notices into IncomingAccessEnded, and the destructor removes that
 * handler. askPending and releaseIncomingItem call the host in the other direction, and neither
 * treats a host without the method as a failure. Every delivery, pushed or pulled, passes through
 * receiveIncomingDelivery, which reduces it to one list and two counts.
 */
#include "features/open/incoming_file_channel.h"

#include "platform/logging/ignore_failure.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <climits>

namespace kestrova {
namespace {

int positiveCountOf(const QVariant &value)
{
    const bool integer = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
    // Only integer variants of at least 1 count, so doubles, strings, zero and negatives give 0.
    // Values above INT_MAX clamp, so 5000000000 becomes 2147483647.
    return integer && value.toLongLong() >= 1 ? int(std::min<qlonglong>(value.toLongLong(), INT_MAX)) : 0;
}

} // namespace

void receiveIncomingDelivery(IncomingFiles &files, const QVariant &arguments)
{
    QVariant list = arguments;
    int failed = 0;
    int tooLarge = 0;
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        // "files" wins when both keys are present, even if it holds no list. A map with neither
        // key yields no list, so only its counts are delivered.
        list = map.contains(QStringLiteral("files")) ? map.value(QStringLiteral("files"))
                                                      : map.value(QStringLiteral("paths"));
        failed = positiveCountOf(map.value(QStringLiteral("failed")));
        tooLarge = positiveCountOf(map.value(QStringLiteral("tooLarge")));
    }
    const QVariantList elements = list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList();
    files.addBatch(elements, failed, tooLarge);
}

IncomingFileChannel::IncomingFileChannel(MethodChannelRegistry &host, MethodChannelRegistry &application,
                                         IncomingFiles &files, IncomingAccessEnded &accessEnded)
    : _toHost(channelName, host), _application(application), _files(files)
{
    // Guarded pointers let the handler outlive its targets. Once either object is destroyed, its
    // method falls through to the not-implemented error.
    QPointer<IncomingFiles> filesGuard(&files);
    QPointer<IncomingAccessEnded> accessEndedGuard(&accessEnded);
    application.setHandler(channelName, [filesGuard, accessEndedGuard](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("openFiles") && filesGuard)
            receiveIncomingDelivery(*filesGuard, call.arguments);
        else if (call.method == QLatin1String("accessEnded") && accessEndedGuard)
            accessEndedGuard->signal();
        else
            throw MethodNotImplementedError(channelName, call.method);
        co_return QVariant();
    });
}

IncomingFileChannel::~IncomingFileChannel()
{
    _application.setHandler(channelName, {});
}

QCoro::Task<> IncomingFileChannel::askPending()
{
    // The guard covers IncomingFiles being destroyed while the host call is still pending.
    QPointer<IncomingFiles> files(&_files);
    auto asking = _toHost.invokeMethod(QStringLiteral("pendingFiles"));
    try {
        const QVariant pending = co_await std::move(asking);
        if (files)
            receiveIncomingDelivery(*files, pending);
    } catch (const MethodNotImplementedError &) {
        ignoreFailure(QStringLiteral("incoming"), QStringLiteral("asking the host for pending files"));
    }
}

QCoro::Task<> releaseIncomingItem(MethodChannelRegistry &host, QString uri)
{
    const MethodChannel channel(IncomingFileChannel::channelName, host);
    // Named, not a temporary of the co_await expression (GCC 12 misplaces those).
    auto releasing = channel.invokeMethod(QStringLiteral("release"), QVariantMap{{QStringLiteral("uri"), uri}});
    try {
        co_await std::move(releasing);
    } catch (const MethodNotImplementedError &) {
        ignoreFailure(QStringLiteral("incoming"), QStringLiteral("releasing an incoming item"));
    }
}

} // namespace kestrova
