#pragma once

#include "core/api/file_mutations.h"
#include "core/http/http_client.h"

#include <functional>
#include <memory>

namespace kestrova::testing {

// The five file changes as the NAS files API takes them, over a client the
// test chooses (normally the active NAS's). Failures become ApiException.
class HttpFileMutations final : public FileMutations {
public:
    explicit HttpFileMutations(std::function<std::shared_ptr<HttpClient>()> client) : _client(std::move(client)) {}

    QCoro::Task<> deleteItems(QStringList ids) override;
    QCoro::Task<> rename(QString id, QString name, qint64 version) override;
    QCoro::Task<> mkdir(QString parentId, QString name) override;
    QCoro::Task<> move(QStringList ids, QString destinationId) override;
    QCoro::Task<> copy(QStringList ids, QString destinationId) override;

private:
    QCoro::Task<> send(QByteArray method, QString path, Json body);

    std::function<std::shared_ptr<HttpClient>()> _client;
};

} // namespace kestrova::testing
