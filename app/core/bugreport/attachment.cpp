/*
 * Maps attachment kinds to and from their JSON names and builds an attachment's metadata object;
 * the file name is redacted once, at construction.
 */
#include "core/bugreport/attachment.h"

#include "platform/logging/redact_secrets.h"

namespace kestrova {

QString attachmentKindName(AttachmentKind kind)
{
    // Any kind other than screenshot maps to "image"; with two enumerators this covers both.
    return kind == AttachmentKind::screenshot ? QStringLiteral("screenshot") : QStringLiteral("image");
}

AttachmentKind attachmentKindNamed(const QString &name)
{
    // Reverse lookup goes through attachmentKindName, so each spelling exists in one place;
    // matching is case-sensitive, so "Image" throws.
    for (AttachmentKind kind : {AttachmentKind::screenshot, AttachmentKind::image})
        if (attachmentKindName(kind) == name)
            return kind;
    throw JsonDecodeError("unknown attachment kind");
}

Attachment::Attachment(AttachmentKind kind, QString mime, const QString &name, QByteArray bytes)
    : _kind(kind), _mime(std::move(mime)), _name(redactSecrets(name)), _bytes(std::move(bytes))
{
}

Json Attachment::toMetaJson() const
{
    Json object = Json::object();
    object["kind"] = json::utf8(attachmentKindName(_kind));
    object["mime"] = json::utf8(_mime);
    object["name"] = json::utf8(_name);
    return object;
}

} // namespace kestrova
