/*
 * Implements FileMutations by forwarding each call, with its arguments moved, to the
 * FilesRepository given at construction. Only a reference is kept, so the repository must outlive
 * this object. Each task completes when the repository's task completes and passes on whatever
 * that task throws.
 */
#include "core/files/repository_file_mutations.h"

#include "core/files/files_repository.h"

namespace kestrova {

QCoro::Task<> RepositoryFileMutations::deleteItems(QStringList ids)
{
    co_await _repository.deleteItems(std::move(ids));
}

QCoro::Task<> RepositoryFileMutations::rename(QString id, QString name, qint64 version)
{
    co_await _repository.rename(std::move(id), std::move(name), version);
}

QCoro::Task<> RepositoryFileMutations::mkdir(QString parentId, QString name)
{
    co_await _repository.mkdir(std::move(parentId), std::move(name));
}

QCoro::Task<> RepositoryFileMutations::move(QStringList ids, QString destinationId)
{
    co_await _repository.move(std::move(ids), std::move(destinationId));
}

QCoro::Task<> RepositoryFileMutations::copy(QStringList ids, QString destinationId)
{
    co_await _repository.copy(std::move(ids), std::move(destinationId));
}

} // namespace kestrova
