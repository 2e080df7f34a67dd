#pragma once

#include "platform/async/shared_result.h"
#include "platform/json/json.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

#include <QObject>

#include <functional>

namespace kestrova {

// Tells a NAS this install apart from others: a random id made once and kept
// in secure storage, and a label naming the kind of computer. Both go into the
// bodies of the requests with which an install introduces itself.
class InstallIdentity : public QObject {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("kestrova_install_id");
    using DeviceModelReader = std::function<QCoro::Task<QString>()>;

    InstallIdentity(SecureStorage &storage, DeviceModelReader readDeviceModel);

    // Loaded or created once; concurrent callers share one load. Fails when
    // secure storage fails, and the next call then tries again.
    QCoro::Task<QString> id();
    // Read anew at each call; never fails.
    QCoro::Task<QString> label();
    // {"install_id", "install_label"}, to merge into a request body.
    QCoro::Task<Json> bodyFields();

private:
    static QCoro::Task<QString> loadOrCreate(SecureStorage &storage);

    SecureStorage &_storage;
    DeviceModelReader _readDeviceModel;
    std::shared_ptr<SharedResult<QString>> _pendingId;
};

extern const Provider<InstallIdentity> installIdentityProvider;

} // namespace kestrova
