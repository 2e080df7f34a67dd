/*
 * Passes the files controller's notices on as `notice` signals, one per text. On completion it
 * finds the container, connects to the controller's `changed` signal and delivers whatever is
 * already pending. Each delivery clears the notices in the controller, so every notice is handed
 * over once.
 */
#include "features/files/files_notice_source.h"

#include "features/files/files_controller.h"
#include "platform/qml/qml_container.h"

namespace kestrova {

void FilesNoticeSource::componentComplete()
{
    Container *container = findContainer(this);
    // Without a container nothing is connected and no notice is ever delivered.
    if (!container)
        return;
    _files = &container->read(filesControllerProvider);
    connect(_files, &FilesController::changed, this, &FilesNoticeSource::_deliver, Qt::QueuedConnection);
    _deliver();
}

void FilesNoticeSource::_deliver()
{
    if (!_files || _files->state().notices.isEmpty())
        return;
    // The list is copied before clearNotices changes the state it came from.
    const QStringList notices = _files->state().notices;
    _files->clearNotices();
    for (const QString &text : notices)
        emit notice(text);
}

} // namespace kestrova
