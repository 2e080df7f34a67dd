/*
 * Talks to the desktop-open plug-in over one method channel. Every call goes through ask, which
 * turns an error reply or a missing plug-in into no reply. askText and askYesNo then turn a reply
 * of the wrong type into none or false, and desktopAppsOfReply checks a "listApps" reply entry by
 * entry.
 */
#include "features/open/desktop_open.h"

#include <QSet>
#include <QVariantList>

#include <algorithm>

namespace kestrova {
namespace {

bool isNonEmptyString(const QVariant &value)
{
    // Only a real string counts; a number or a boolean is not converted.
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

} // namespace

QList<DesktopApp> desktopAppsOfReply(const QVariant &reply)
{
    QList<DesktopApp> apps;
    // Any reply other than a list gives no applications.
    if (reply.typeId() != QMetaType::QVariantList)
        return apps;
    QSet<QString> seen;
    for (const QVariant &element : reply.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        const QVariant id = map.value(QStringLiteral("id"));
        const QVariant name = map.value(QStringLiteral("name"));
        // Duplicates are found by id before isDefault is read, so for [A, B marked default, A
        // marked default] the result is B then A, and A is not a default.
        if (!isNonEmptyString(id) || !isNonEmptyString(name) || seen.contains(id.toString()))
            continue;
        seen.insert(id.toString());
        const QVariant isDefault = map.value(QStringLiteral("isDefault"));
        // isDefault counts only as a boolean true; a missing value or the string "true" gives
        // false.
        apps.append({id.toString(), name.toString(), isDefault.typeId() == QMetaType::Bool && isDefault.toBool()});
    }
    // stable_partition moves the defaults forward while each group keeps its reply order.
    std::stable_partition(apps.begin(), apps.end(), [](const DesktopApp &app) { return app.isDefault; });
    return apps;
}

QCoro::Task<std::optional<QVariant>> DesktopOpen::ask(QString method, QVariantMap arguments) const
{
    const MethodChannel channel = _channel;
    try {
        co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
    } catch (const PlatformChannelError &) {
        co_return std::nullopt;
    } catch (const MethodNotImplementedError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> DesktopOpen::askText(QString method, QVariantMap arguments) const
{
    const auto reply = co_await ask(std::move(method), std::move(arguments));
    if (!reply || reply->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return reply->toString();
}

QCoro::Task<bool> DesktopOpen::askYesNo(QString method, QVariantMap arguments) const
{
    const auto reply = co_await ask(std::move(method), std::move(arguments));
    // Only a boolean true reply gives true; no reply or a reply of another type gives false.
    co_return reply && reply->typeId() == QMetaType::Bool && reply->toBool();
}

QCoro::Task<std::optional<QString>> DesktopOpen::deviceModel() const
{
    return askText(QStringLiteral("deviceModel"));
}

QCoro::Task<std::optional<QString>> DesktopOpen::defaultApp(QString mime) const
{
    return askText(QStringLiteral("defaultApp"), {{QStringLiteral("mime"), mime}});
}

QCoro::Task<std::optional<QString>> DesktopOpen::defaultAppId(QString mime) const
{
    return askText(QStringLiteral("defaultAppId"), {{QStringLiteral("mime"), mime}});
}

QCoro::Task<bool> DesktopOpen::defaultAppRefusesWebLinks(QString mime) const
{
    return askYesNo(QStringLiteral("defaultAppRefusesWebLinks"), {{QStringLiteral("mime"), mime}});
}

QCoro::Task<QList<DesktopApp>> DesktopOpen::listApps(QString mime, bool link) const
{
    // Built before the wait: GCC 12 cannot keep a string literal's array
    // inside a co_await expression.
    QVariantMap arguments{{QStringLiteral("mime"), mime},
                          {QStringLiteral("target"), link ? QStringLiteral("link") : QStringLiteral("file")}};
    const auto reply = co_await ask(QStringLiteral("listApps"), std::move(arguments));
    // No reply gives an empty list.
    co_return reply ? desktopAppsOfReply(*reply) : QList<DesktopApp>();
}

QCoro::Task<bool> DesktopOpen::openWith(QString appId, QString mime, QString url) const
{
    return askYesNo(QStringLiteral("openWith"),
                    {{QStringLiteral("appId"), appId}, {QStringLiteral("url"), url}, {QStringLiteral("mime"), mime}});
}

QCoro::Task<bool> DesktopOpen::openWithDefault(QString mime, QString url) const
{
    return askYesNo(QStringLiteral("openWithDefault"), {{QStringLiteral("url"), url}, {QStringLiteral("mime"), mime}});
}

} // namespace kestrova
