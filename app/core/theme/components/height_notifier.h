#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// A height that one control publishes and its owner watches (the root view
// keeps the bug-report overlay below the connection banner's height). Writing
// the same value again tells nobody.
class HeightNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)

public:
    using QObject::QObject;

    qreal value() const { return _value; }
    void setValue(qreal value);

signals:
    void valueChanged();

private:
    qreal _value = 0;
};

} // namespace kestrova
