#include "desktop_open_call_handler.h"

#include "mime_type.h"

#include <QVariantList>
#include <QVariantMap>

namespace kestrova::desktop_open {
namespace {

QVariant textOrNull(const std::optional<std::string> &text)
{
    if (!text)
        return QVariant::fromValue(nullptr);
    return QString::fromStdString(*text);
}

QVariantList replyListOf(const std::vector<AssociatedApp> &apps)
{
    QVariantList list;
    for (const AssociatedApp &app : apps) {
        list << QVariantMap{{QStringLiteral("id"), QString::fromStdString(app.id)},
                            {QStringLiteral("name"), QString::fromStdString(app.name)},
                            {QStringLiteral("isDefault"), app.isDefault}};
    }
    return list;
}

} // namespace

std::optional<std::string> GetStringArgument(const QVariant &arguments, const QString &key)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = arguments.toMap().value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString().toStdString();
}

std::optional<QVariant> HandleDesktopOpenCall(const AppAssociations &associations, const MethodCall &call)
{
    auto mime = GetStringArgument(call.arguments, QStringLiteral("mime"));
    // Every question is about a bare type; anything else has no answer.
    if (mime && !IsValidMimeType(*mime))
        mime.reset();
    const auto url = GetStringArgument(call.arguments, QStringLiteral("url"));

    if (call.method == QLatin1String("deviceModel"))
        return textOrNull(associations.deviceModel());
    if (call.method == QLatin1String("defaultApp"))
        return textOrNull(mime ? associations.defaultAppName(*mime) : std::nullopt);
    if (call.method == QLatin1String("defaultAppRefusesWebLinks"))
        return QVariant(mime && associations.defaultAppRefusesWebLinks(*mime));
    if (call.method == QLatin1String("listApps")) {
        const bool forLocalFile = GetStringArgument(call.arguments, QStringLiteral("target")) == "file";
        return QVariant(mime ? replyListOf(associations.listApps(*mime, forLocalFile)) : QVariantList());
    }
    if (call.method == QLatin1String("openWith")) {
        const auto appId = GetStringArgument(call.arguments, QStringLiteral("appId"));
        return QVariant(mime && url && appId && associations.openWith(*mime, *appId, *url));
    }
    if (call.method == QLatin1String("openWithDefault"))
        return QVariant(mime && url && associations.openWithDefault(*mime, *url));
    return std::nullopt;
}

} // namespace kestrova::desktop_open
