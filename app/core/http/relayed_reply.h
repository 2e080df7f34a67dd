#pragma once

#include "core/http/relayed_reply_source.h"

#include <QNetworkReply>

#include <memory>

namespace kestrova {

class WorkerNetwork;

// A reply on the caller's thread for a request that a worker thread sends:
// it mirrors the worker's exchange (head, answer bytes, send progress, end)
// as they arrive, so that an exchange drives it like any of Qt's replies.
// Aborting ends it at once, as Qt's replies do, and stops the worker's
// request.
class RelayedReply : public QNetworkReply {
    Q_OBJECT
public:
    RelayedReply(std::shared_ptr<WorkerNetwork> network, const QNetworkRequest &request, const QByteArray &method,
                 QByteArray body);
    ~RelayedReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void takeHead(const ReplyHead &head);
    void takeBody(const QByteArray &bytes);
    void takeEnd(const ReplyEnd &end);

    // Keeps the worker thread running while the source lives on it.
    std::shared_ptr<WorkerNetwork> _network;
    RelayedReplySource *_source; // deleted on the worker thread
    QByteArray _unread;
};

} // namespace kestrova
