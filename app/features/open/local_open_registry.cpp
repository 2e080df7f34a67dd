/*
 * Keeps one random token per opened file, keyed by its source address, together with the last
 * batch of tokens. batchOf answers with the whole batch when the token belongs to it, so one
 * screen can show every file of a multi-file open.
 */
#include "features/open/local_open_registry.h"

#include <QRandomGenerator>

namespace kestrova {

QString LocalOpenRegistry::registerFile(const LocalSource &source, const QString &mime, const Timestamp &modified,
                                        const QString &name, qint64 size)
{
    // operator[] inserts an empty token for an unseen address, which is then filled; registering
    // the same address again keeps its token but overwrites the session with the new metadata.
    QString &token = _tokensByAddress[source.address()];
    if (token.isEmpty())
        token = newToken();
    FileEntry entry;
    entry.id = idPrefix + token;
    entry.name = name;
    entry.type = EntryType::file;
    entry.sizeBytes = size;
    entry.updatedAt = modified;
    entry.mimeType = mime;
    entry.version = 1;
    entry.capabilities = FileCapabilities::denyAll;
    _sessions.insert(token, LocalOpenSession{source, std::move(entry)});
    return token;
}

QStringList LocalOpenRegistry::setBatch(QStringList tokens)
{
    _batch = std::move(tokens);
    return _batch;
}

QList<LocalOpenSession> LocalOpenRegistry::batchOf(const QString &token) const
{
    QList<LocalOpenSession> sessions;
    // With batch [a, b], batchOf(b) gives a's and b's sessions in batch order; batchOf(c) gives
    // only c's session, or an empty list when c is unknown.
    const QStringList tokens = _batch.contains(token) ? _batch : QStringList{token};
    for (const QString &each : tokens) {
        if (const auto found = _sessions.constFind(each); found != _sessions.cend())
            sessions.append(*found);
    }
    return sessions;
}

std::optional<LocalOpenSession> LocalOpenRegistry::sessionOf(const QString &token) const
{
    const auto found = _sessions.constFind(token);
    if (found == _sessions.cend())
        return std::nullopt;
    return *found;
}

QString LocalOpenRegistry::newToken()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

const Provider<LocalOpenRegistry> localOpenRegistryProvider{
    "localOpenRegistry", [](Container &) { return std::make_unique<LocalOpenRegistry>(); }};

} // namespace kestrova
