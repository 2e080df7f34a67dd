/*
 * Gives this install a stable random id and a label naming the computer. id() shares one
 * load-or-create per instance and clears it only after a failure, so the next call tries again.
 * label() reads the model at each call and falls back to "unknown". bodyFields() awaits both in
 * turn and fails if the object is destroyed in between.
 */
#include "core/identity/install_identity.h"

#include "core/identity/device_model.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>
#include <QRandomGenerator>

namespace kestrova {

InstallIdentity::InstallIdentity(SecureStorage &storage, DeviceModelReader readDeviceModel)
    : _storage(storage), _readDeviceModel(std::move(readDeviceModel))
{
}

QCoro::Task<QString> InstallIdentity::id()
{
    // Concurrent callers find _pendingId set and await the same shared load instead of starting
    // another.
    if (!_pendingId)
        _pendingId = share(loadOrCreate(_storage));
    const auto pending = _pendingId;
    QPointer self(this);
    co_await Completion::wait(pending->completion());
    // The reset happens only if this is still the current load, so a newer load started meanwhile
    // is kept.
    if (pending->failed() && self && self->_pendingId == pending)
        self->_pendingId.reset();
    co_return pending->get();
}

QCoro::Task<QString> InstallIdentity::loadOrCreate(SecureStorage &storage)
{
    const auto stored = co_await storage.read(storageKey);
    if (stored && !stored->isEmpty())
        co_return *stored;
    // 16 random bytes are filled as four 32-bit words. Base64url without padding makes them a
    // 22-character id.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString id =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The id is returned only after it is stored. If the write fails, this load fails and the next
    // id() call makes a new one.
    co_await storage.write(storageKey, id);
    co_return id;
}

QCoro::Task<QString> InstallIdentity::label()
{
    // A copy of the reader, so the call does not depend on the object's member while suspended.
    const DeviceModelReader read = _readDeviceModel;
    QString model = QStringLiteral("unknown");
    try {
        model = co_await read();
    } catch (...) {
        ignoreFailure(QStringLiteral("identity"), QStringLiteral("reading the device model"));
    }
    co_return installLabelFor(model);
}

QCoro::Task<Json> InstallIdentity::bodyFields()
{
    QPointer self(this);
    const QString installId = co_await id();
    // id() may resume after the object is gone, and label() needs the object.
    if (!self)
        throw std::runtime_error("install identity is gone");
    const QString installLabel = co_await self->label();
    co_return Json{{"install_id", json::utf8(installId)}, {"install_label", json::utf8(installLabel)}};
}

} // namespace kestrova
