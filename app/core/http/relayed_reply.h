#pragma once

#include "core/http/relayed_reply_source.h"

#include <QNetworkReply>

#include <deque>
#include <memory>
#include <optional>

namespace kestrova {

class WorkerNetwork;

// A reply on the caller's thread for a request that a worker thread sends:
// it mirrors the worker's exchange (head, answer bytes, send progress, end)
// as they arrive, so that an exchange drives it like any of Qt's replies.
// Aborting ends it at once, as Qt's replies do, and stops the worker's
// request.
//
// The answer's bytes wait in the blocks the worker read them in; taking
// them frees the worker to read on.
class RelayedReply : public QNetworkReply {
    Q_OBJECT
public:
    // Without `body`, the request has none.
    RelayedReply(std::shared_ptr<WorkerNetwork> network, const QNetworkRequest &request, const QByteArray &method,
                 std::optional<QByteArray> body);
    ~RelayedReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    // The next block of the answer as it arrived, not copied; empty when none waits.
    QByteArray takeBlock();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void takeHead(const ReplyHead &head);
    void takeBody(const QByteArray &bytes);
    void takeEnd(const ReplyEnd &end);
    void tellConsumed(qint64 bytes);

    // Keeps the worker thread running while the source lives on it.
    std::shared_ptr<WorkerNetwork> _network;
    RelayedReplySource *_source; // deleted on the worker thread
    std::deque<QByteArray> _unread;
    qsizetype _unreadFrom = 0; // in the first block, after a partial read
    qint64 _unreadBytes = 0;
};

} // namespace kestrova
