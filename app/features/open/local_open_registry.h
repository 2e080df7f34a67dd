#pragma once

#include "core/api/file_entry.h"
#include "features/media/local_source.h"
#include "platform/state/provider.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace kestrova {

// A file opened from outside the NAS: where it is, and the entry the viewers show.
struct LocalOpenSession {
    LocalSource source;
    FileEntry entry;
};

// The files opened from outside the NAS, each under a random token that
// makes its entry id "local:<token>", and the batch that arrived last. Files
// stay registered for the life of the application; registering a file again
// keeps its token.
class LocalOpenRegistry {
public:
    static inline const QString idPrefix = QStringLiteral("local:");

    QString registerFile(const LocalSource &source, const QString &mime, const Timestamp &modified,
                         const QString &name, qint64 size);
    QStringList setBatch(QStringList tokens);
    // The sessions of the current batch when it holds the token, else the
    // token's own session (or nothing).
    QList<LocalOpenSession> batchOf(const QString &token) const;
    std::optional<LocalOpenSession> sessionOf(const QString &token) const;

    // 32 lower-case hex digits of 16 random bytes from the system's secure generator.
    static QString newToken();

private:
    QHash<QString, LocalOpenSession> _sessions;
    QHash<QString, QString> _tokensByAddress;
    QStringList _batch;
};

extern const Provider<LocalOpenRegistry> localOpenRegistryProvider;

} // namespace kestrova
