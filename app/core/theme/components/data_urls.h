#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// Turns bytes held in memory (a photo a screen already has) into a "data:" URL,
// so that an image element loads and decodes them like any other picture.
class DataUrls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An empty URL for no bytes.
    Q_INVOKABLE static QUrl fromBytes(const QByteArray &bytes);
};

} // namespace kestrova
