#pragma once

#include "platform/channels/method_channel.h"
#include "platform/state/provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSizeF>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kestrova {

class PhonePdf;

// One document open in the renderer.
class PhonePdfDocument {
public:
    PhonePdfDocument(MethodChannel channel, qint64 id, qint64 pageCount, std::function<void()> onClose = {})
        : _channel(std::move(channel)), _onClose(std::move(onClose)), _id(id), _pageCount(pageCount)
    {
    }

    qint64 id() const { return _id; }
    qint64 pageCount() const { return _pageCount; }

    QCoro::Task<QSizeF> pageSize(qint64 index) const;
    // The rendered page image.
    QCoro::Task<QByteArray> render(qint64 index, qint64 width, qint64 height) const;
    // Only the first call reaches the renderer.
    QCoro::Task<> close();

private:
    MethodChannel _channel;
    std::function<void()> _onClose; // a streamed document's reader goes with it
    qint64 _id;
    qint64 _pageCount;
    bool _closed = false;
};

// The application's side of a native PDF renderer over "io.kestrova/phone_pdf":
// documents opened from a local file, or streamed, the renderer pulling the
// bytes back block by block ("readBlock"). The desktop build registers no
// renderer, so every call fails as unavailable there.
class PhonePdf {
public:
    using Reader = std::function<QCoro::Task<QByteArray>(qint64 offset, qint64 length)>;

    static inline const QString channelName = QStringLiteral("io.kestrova/phone_pdf");
    static constexpr qint64 blockSize = 524288;

    // `outgoing` carries the calls to the renderer, `incoming` its calls back.
    PhonePdf(MethodChannelRegistry &outgoing, MethodChannelRegistry &incoming);
    ~PhonePdf();

    QCoro::Task<bool> streamSupported() const;
    QCoro::Task<std::unique_ptr<PhonePdfDocument>> open(QString path, std::optional<QString> password = {});
    QCoro::Task<std::unique_ptr<PhonePdfDocument>> openStream(Reader reader, qint64 size);

    bool hasReader(qint64 stream) const { return _readers->contains(stream); }

private:
    QCoro::Task<QVariant> _onNativeCall(MethodCall call);

    MethodChannel _channel;
    MethodChannelRegistry &_incoming;
    std::shared_ptr<std::map<qint64, Reader>> _readers = std::make_shared<std::map<qint64, Reader>>();
};

extern const Provider<PhonePdf> phonePdfProvider;

} // namespace kestrova
