#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kestrova {

// Cancels the requests it is given to. Cancelling is final; a request that
// starts with a cancelled token fails at once without being sent.
class CancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    void cancel(const QString &reason = {});
    bool isCancelled() const { return _cancelled; }
    const QString &reason() const { return _reason; }

signals:
    void cancelled();

private:
    bool _cancelled = false;
    QString _reason;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

} // namespace kestrova
