#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

namespace kestrova {

class Container;
class HostRequests;

// A QML element through which the window's host answers the questions of one
// service of the container: once complete it stands as the service's host,
// and when it goes the questions still open answer as dismissed.
class HostSource : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    using QObject::QObject;
    ~HostSource() override;

    void classBegin() override {}
    void componentComplete() override;

protected:
    struct Served {
        QObject *service = nullptr;
        HostRequests *requests = nullptr;
    };
    // The service served and its questions, with its signals connected to
    // this element's; no service when the container has none.
    virtual Served serve(Container &container) = 0;

private:
    QPointer<QObject> _service;
    HostRequests *_requests = nullptr;
};

} // namespace kestrova
