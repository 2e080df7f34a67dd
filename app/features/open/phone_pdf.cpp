/*
 * Implements the application's end of the native PDF renderer's channel. Outgoing calls go through
 * guarded, which turns the renderer's error codes into the PDF failure classes; fields of an
 * answer are type-checked before use. A streamed open registers a reader under a fresh stream
 * number and installs the incoming handler, and the renderer's readBlock calls reach that reader
 * through it. The document drops the reader when closed, or openStream drops it itself when
 * opening fails. The close callback holds the readers map only weakly, so it does nothing once
 * PhonePdf is gone.
 */
#include "features/open/phone_pdf.h"

#include "features/open/phone_pdf_errors.h"
#include "platform/channels/method_channel_registry.h"
#include "platform/channels/method_not_implemented_error.h"
#include "platform/channels/platform_channel_error.h"

#include <QVariantMap>

#include <atomic>

namespace kestrova {
namespace {

// Pre-incremented from 0, so stream numbers start at 1 and each one is new.
std::atomic<qint64> lastStreamNumber{0};

// The renderer's error codes as failures of their own; other failures pass.
[[noreturn]] void rethrowAsPdfFailure(std::exception_ptr failure)
{
    // Rethrowing inside the try lets the catch clauses choose by exception type; `failure` must be
    // non-null, and the function always throws.
    try {
        std::rethrow_exception(failure);
    } catch (const MethodNotImplementedError &) {
        throw PhonePdfUnavailable();
    } catch (const PlatformChannelError &error) {
        if (error.code() == QLatin1String("password-required"))
            throw PdfPasswordRequired();
        if (error.code() == QLatin1String("encrypted-unsupported"))
            throw PdfEncryptedUnsupported();
        if (error.code() == QLatin1String("not-a-pdf"))
            throw PdfNotAPdf();
        if (error.code() == QLatin1String("io"))
            throw PdfUnreadable();
        if (error.code() == QLatin1String("stream-unavailable"))
            throw PdfStreamUnavailable();
        // An unknown code rethrows the original PlatformChannelError unchanged, as does any
        // exception of another type.
        throw;
    }
}

QCoro::Task<QVariant> guarded(MethodChannel channel, QString method, QVariantMap arguments)
{
    // Only a failure of the call itself is mapped; a successful answer is returned directly.
    std::exception_ptr failure;
    try {
        co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowAsPdfFailure(failure);
}

qint64 integerOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    // Only Int and LongLong pass; a double or a numeric string throws instead of being truncated.
    if (value.typeId() != QMetaType::Int && value.typeId() != QMetaType::LongLong)
        throw std::runtime_error(std::string("the PDF renderer's answer has no integer ") + key);
    return value.toLongLong();
}

double numberOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    const int type = value.typeId();
    // Integer types are accepted and widened, so a width sent as 612 is read as 612.0.
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Double)
        throw std::runtime_error(std::string("the PDF renderer's answer has no number ") + key);
    return value.toDouble();
}

} // namespace

QCoro::Task<QSizeF> PhonePdfDocument::pageSize(qint64 index) const
{
    auto asking = guarded(_channel, QStringLiteral("pageSize"), {{QStringLiteral("id"), _id}, {QStringLiteral("index"), index}});
    const QVariantMap answer = (co_await std::move(asking)).toMap();
    co_return QSizeF(numberOf(answer, "width"), numberOf(answer, "height"));
}

QCoro::Task<QByteArray> PhonePdfDocument::render(qint64 index, qint64 width, qint64 height) const
{
    auto rendering = guarded(_channel, QStringLiteral("render"),
                             {{QStringLiteral("id"), _id},
                              {QStringLiteral("index"), index},
                              {QStringLiteral("width"), width},
                              {QStringLiteral("height"), height}});
    const QVariant image = co_await std::move(rendering);
    // An answer that is not a byte array, including null, fails instead of yielding an empty
    // image.
    if (image.typeId() != QMetaType::QByteArray)
        throw std::runtime_error("the PDF renderer rendered no image");
    co_return image.toByteArray();
}

QCoro::Task<> PhonePdfDocument::close()
{
    if (_closed)
        co_return;
    // Set before the await, so a second close made while the first is pending returns at once.
    _closed = true;
    std::exception_ptr failure;
    try {
        auto closing = guarded(_channel, QStringLiteral("close"), {{QStringLiteral("id"), _id}});
        co_await std::move(closing);
    } catch (...) {
        failure = std::current_exception();
    }
    // onClose runs even when the renderer's close failed, so a streamed document's reader is
    // always dropped; the failure is rethrown only afterwards.
    if (_onClose)
        _onClose();
    if (failure)
        std::rethrow_exception(failure);
}

PhonePdf::PhonePdf(MethodChannelRegistry &outgoing, MethodChannelRegistry &incoming)
    : _channel(channelName, outgoing), _incoming(incoming)
{
}

PhonePdf::~PhonePdf()
{
    // Removing the handler stops native calls from reaching this object through the `this`
    // captured in openStream.
    _incoming.setHandler(channelName, {});
}

QCoro::Task<bool> PhonePdf::streamSupported() const
{
    try {
        auto asking = _channel.invokeMethod(QStringLiteral("streamSupported"));
        const QVariant answer = co_await std::move(asking);
        // Anything but a true Bool counts as unsupported, and no registered renderer gives false;
        // other channel failures propagate, since this call is not guarded.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const MethodNotImplementedError &) {
        co_return false;
    }
}

QCoro::Task<std::unique_ptr<PhonePdfDocument>> PhonePdf::open(QString path, std::optional<QString> password)
{
    auto opening = guarded(_channel, QStringLiteral("open"),
                           {{QStringLiteral("path"), path},
                            {QStringLiteral("password"), password ? QVariant(*password) : QVariant::fromValue(nullptr)}});
    const QVariantMap answer = (co_await std::move(opening)).toMap();
    co_return std::make_unique<PhonePdfDocument>(_channel, integerOf(answer, "id"), integerOf(answer, "pageCount"));
}

QCoro::Task<std::unique_ptr<PhonePdfDocument>> PhonePdf::openStream(Reader reader, qint64 size)
{
    const qint64 stream = ++lastStreamNumber;
    (*_readers)[stream] = std::move(reader);
    _incoming.setHandler(channelName, [this](MethodCall call) { return _onNativeCall(std::move(call)); });
    const std::weak_ptr<std::map<qint64, Reader>> readers = _readers;
    // Erases only this stream's reader, and only while the map still exists.
    const auto forget = [readers, stream] {
        if (const auto live = readers.lock())
            live->erase(stream);
    };
    std::exception_ptr failure;
    QVariantMap answer;
    try {
        auto opening = guarded(_channel, QStringLiteral("openStream"),
                               {{QStringLiteral("stream"), stream},
                                {QStringLiteral("size"), size},
                                {QStringLiteral("blockSize"), blockSize}});
        answer = (co_await std::move(opening)).toMap();
        co_return std::make_unique<PhonePdfDocument>(_channel, integerOf(answer, "id"), integerOf(answer, "pageCount"),
                                                     forget);
    } catch (const PhonePdfUnavailable &) {
        // With no renderer, a streamed open is reported as PdfStreamUnavailable, not
        // PhonePdfUnavailable.
        failure = std::make_exception_ptr(PdfStreamUnavailable());
    } catch (...) {
        failure = std::current_exception();
    }
    // Every failure, including integerOf throwing on a malformed answer, drops the reader before
    // the error is rethrown.
    forget();
    std::rethrow_exception(failure);
}

QCoro::Task<QVariant> PhonePdf::_onNativeCall(MethodCall call)
{
    // Only readBlock is served; any other method is answered as not implemented.
    if (call.method != QLatin1String("readBlock"))
        throw MethodNotImplementedError(channelName, call.method);
    const QVariantMap arguments = call.arguments.toMap();
    // A missing stream argument reads as 0, which never matches because numbers start at 1, so it
    // is answered as closed.
    const auto reader = _readers->find(arguments.value(QStringLiteral("stream")).toLongLong());
    if (reader == _readers->end())
        throw PlatformChannelError(QStringLiteral("closed"), QStringLiteral("the stream is closed"));
    auto reading = reader->second(arguments.value(QStringLiteral("offset")).toLongLong(),
                                  arguments.value(QStringLiteral("length")).toLongLong());
    // The reader's bytes, or its failure, become the result of the renderer's call.
    co_return co_await std::move(reading);
}

const Provider<PhonePdf> phonePdfProvider{"phonePdf", [](Container &c) {
    // Calls to the renderer use the method-channel registry; its calls back arrive through the
    // application-channel registry.
    return std::make_unique<PhonePdf>(c.read(methodChannelRegistryProvider), c.read(applicationChannelRegistryProvider));
}};

} // namespace kestrova
