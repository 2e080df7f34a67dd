#pragma once

#include "core/http/http_client.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

// One member's rights on a folder: "allow", "deny" or "inherit" each.
struct AclEntry {
    QString userId;
    QString displayName;
    QString read = QStringLiteral("inherit");
    QString write = QStringLiteral("inherit");
    QString manage = QStringLiteral("inherit");

    bool operator==(const AclEntry &) const = default;
};

// A member of the NAS as sharing lists them.
struct ShareMember {
    QString uid;
    QString displayName;
    QString role;
};

// The folder access lists of the active NAS and the members they name.
// Refusals surface as ApiException, malformed answers as JsonDecodeError.
class FolderAclRepository {
public:
    explicit FolderAclRepository(std::function<std::shared_ptr<HttpClient>()> client) : _client(std::move(client)) {}

    QCoro::Task<QList<AclEntry>> getFolderAcl(QString folderId);
    QCoro::Task<QList<ShareMember>> members();
    // The entry as stored; a member the answer leaves out keeps the value sent.
    QCoro::Task<AclEntry> upsertFolderAcl(QString folderId, AclEntry entry);

private:
    QCoro::Task<Json> send(QByteArray method, QString path, std::optional<Json> body = std::nullopt);

    std::function<std::shared_ptr<HttpClient>()> _client;
};

extern const Provider<FolderAclRepository> folderAclRepositoryProvider;

} // namespace kestrova
