/*
 * Backs the details panel of one entry. The size, type and date texts are derived from the current
 * entry on each read. The version list is fetched through the files repository, found in the QML
 * container. Versions load when the component completes and again whenever the entry's id changes,
 * and a generation counter lets only the latest load publish. Restoring a version refreshes the
 * folder through the files controller and reloads the versions; a refusal is emitted as a message
 * instead.
 */
#include "features/files/file_details_controller.h"

#include "core/files/files_providers.h"
#include "core/utils/byte_format.h"
#include "core/utils/date_format.h"
#include "features/files/files_controller.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString detailsComponent = QStringLiteral("files");

// Each version becomes a map of its number and a label made of "v" with the number, the formatted
// size and the short date. The rows keep the repository's order.
QVariantList versionRowsOf(const QList<FileVersion> &versions)
{
    QVariantList rows;
    for (const FileVersion &version : versions)
        rows.append(QVariantMap{
            {QStringLiteral("number"), version.versionNumber},
            {QStringLiteral("label"), QStringLiteral("v%1 · %2 · %3")
                                          .arg(version.versionNumber)
                                          .arg(formatBytes(version.sizeBytes), formatShortDate(version.createdAt))}});
    return rows;
}

} // namespace

void FileDetailsController::componentComplete()
{
    // The container can be looked up only once the object sits in the QML tree. setEntry calls
    // made before that load nothing, which is why loading also runs here.
    _container = findContainer(this);
    _loadVersions();
}

void FileDetailsController::setEntry(const FileEntry &entry)
{
    if (entry == _entry)
        return;
    // An entry with the same id but changed metadata only refreshes the texts; versions reload
    // only for a different file.
    const bool other = entry.id != _entry.id;
    _entry = entry;
    emit entryChanged();
    if (other)
        _loadVersions();
}

QString FileDetailsController::sizeText() const { return formatBytes(_entry.sizeBytes); }
QString FileDetailsController::typeText() const
{
    return _entry.mimeType.isEmpty() ? QStringLiteral("unknown") : _entry.mimeType;
}
QString FileDetailsController::modifiedText() const { return formatShortDate(_entry.updatedAt); }

void FileDetailsController::_loadVersions()
{
    if (!_container || _entry.id.isEmpty())
        return;
    // Each load takes a new generation. If loads 1 and 2 overlap and load 1 answers last, it sees
    // 1 != 2 and leaves _versions and the loading flag to load 2.
    const quint64 generation = ++_generation;
    _versionsLoading = true;
    _versions.clear();
    emit versionsChanged();
    // The lambda captures nothing; its parameters are kept in the coroutine frame, so they stay
    // valid after this function returns. The QPointer tells the coroutine whether the controller
    // still exists when the answer arrives.
    auto load = [](QPointer<FileDetailsController> self, FilesRepository &repository, QString fileId,
                   quint64 generation) -> QCoro::Task<> {
        QVariantList rows;
        try {
            // On failure rows stays empty, and the loading flag is still cleared below.
            rows = versionRowsOf(co_await repository.listVersions(fileId));
        } catch (...) {
            // Shown as a file without earlier versions.
            ignoreFailure(detailsComponent, QStringLiteral("versions of a file"));
        }
        if (!self || generation != self->_generation)
            co_return;
        self->_versions = rows;
        self->_versionsLoading = false;
        emit self->versionsChanged();
    };
    detach(load(this, _container->read(filesRepositoryProvider), _entry.id, generation), this, detailsComponent);
}

void FileDetailsController::restore(qint64 versionNumber)
{
    if (!_container)
        return;
    auto run = [](QPointer<FileDetailsController> self, FilesRepository &repository, FilesController &files,
                  QString fileId, qint64 versionNumber) -> QCoro::Task<> {
        bool restored = true;
        try {
            co_await repository.restoreVersion(fileId, versionNumber);
        } catch (...) {
            restored = false;
        }
        if (!restored) {
            if (self)
                emit self->message(QStringLiteral("Could not restore version %1.").arg(versionNumber));
            co_return;
        }
        // This runs only after a successful restore. refreshFolder does nothing while a folder
        // load is already running, but the versions reload in every case.
        co_await files.refreshFolder();
        if (self)
            self->_loadVersions();
    };
    detach(run(this, _container->read(filesRepositoryProvider), _container->read(filesControllerProvider), _entry.id,
               versionNumber),
           this, detailsComponent);
}

} // namespace kestrova
