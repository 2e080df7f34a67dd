/*
 * Attaches to its service's questions once QML completes the element, and on destruction detaches
 * only when the service still exists, which the QPointer tracks.
 */
#include "platform/qml/host_source.h"

#include "platform/qml/host_requests.h"
#include "platform/qml/qml_container.h"

namespace kestrova {

HostSource::~HostSource()
{
    if (_service)
        _requests->detachHost();
}

void HostSource::componentComplete()
{
    Container *container = findContainer(this);
    if (!container)
        return;
    const Served served = serve(*container);
    if (!served.service)
        return;
    _service = served.service;
    _requests = served.requests;
    _requests->attachHost();
}

} // namespace kestrova
