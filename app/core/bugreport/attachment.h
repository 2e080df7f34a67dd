#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

namespace kestrova {

enum class AttachmentKind { screenshot, image };

QString attachmentKindName(AttachmentKind kind);
// Throws JsonDecodeError for any other name.
AttachmentKind attachmentKindNamed(const QString &name);

// A file that goes with a report. Its name is redacted when it is made.
class Attachment {
public:
    Attachment(AttachmentKind kind, QString mime, const QString &name, QByteArray bytes);

    AttachmentKind kind() const { return _kind; }
    const QString &mime() const { return _mime; }
    const QString &name() const { return _name; }
    const QByteArray &bytes() const { return _bytes; }

    // {"kind", "mime", "name"}: never the bytes.
    Json toMetaJson() const;

private:
    AttachmentKind _kind;
    QString _mime;
    QString _name;
    QByteArray _bytes;
};

} // namespace kestrova
