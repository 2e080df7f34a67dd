#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// How a NAS is reached as a device card shows it ("lan", "wifi", "relay",
// "direct"): the chip label, the card's gradient (top-left to bottom-right at
// `stops`) and the name of its shadow token. An offline card is red whatever
// its method. An unknown method has no label, gradient or shadow.
class ConnectionMethods : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList stops READ stops CONSTANT)
    Q_PROPERTY(QVariantList offlineGradient READ offlineGradient CONSTANT)

public:
    using QObject::QObject;

    QVariantList stops() const;
    QVariantList offlineGradient() const;

    Q_INVOKABLE QString labelOf(const QString &method) const;
    // The gradient's colours; empty for an unknown method.
    Q_INVOKABLE QVariantList connectionGradientOf(const QString &method) const;
    // The shadow token ("hero", "relay", "direct"); empty for an unknown method.
    Q_INVOKABLE QString connectionShadowOf(const QString &method) const;
};

} // namespace kestrova
