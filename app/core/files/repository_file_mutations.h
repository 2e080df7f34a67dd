#pragma once

#include "core/api/file_mutations.h"

namespace kestrova {

class FilesRepository;

// Replays changes made offline through the files client of the active NAS.
class RepositoryFileMutations final : public FileMutations {
public:
    explicit RepositoryFileMutations(FilesRepository &repository) : _repository(repository) {}

    QCoro::Task<> deleteItems(QStringList ids) override;
    QCoro::Task<> rename(QString id, QString name, qint64 version) override;
    QCoro::Task<> mkdir(QString parentId, QString name) override;
    QCoro::Task<> move(QStringList ids, QString destinationId) override;
    QCoro::Task<> copy(QStringList ids, QString destinationId) override;

private:
    FilesRepository &_repository;
};

} // namespace kestrova
