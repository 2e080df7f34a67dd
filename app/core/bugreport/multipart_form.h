#pragma once

#include "core/http/request_body.h"

#include <QByteArray>
#include <QString>

namespace kestrova {

// A multipart/form-data body of text fields and files, in the order added.
class MultipartForm {
public:
    MultipartForm();

    void addField(const QString &name, const QByteArray &value);
    void addFile(const QString &name, const QString &filename, const QString &contentType, const QByteArray &bytes);
    RequestBody toBody() const;

private:
    void addPart(const QByteArray &headers, const QByteArray &content);

    QByteArray _boundary;
    QByteArray _body;
};

} // namespace kestrova
