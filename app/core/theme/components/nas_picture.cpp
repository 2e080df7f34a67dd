/*
 * Shows a picture of a NAS path. Setting path, revision or nasId after completion starts refresh,
 * which builds a cache key scoped to the NAS, asks the shared cache for the bytes and hands them
 * to the show coroutine to decode. Each refresh takes a new request number, and show drops any
 * result whose number is no longer current, so only the latest request sets the image and status.
 * paint places the image by its fit and fills the rounded shape with it as a brush.
 */
#include "core/theme/components/nas_picture.h"

#include "core/api/active_nas_dio.h"
#include "core/api/active_route.h"
#include "core/theme/components/auth_image_cache.h"
#include "core/theme/components/picture_decoder.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/qml/qml_container.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrova {
namespace {

const QString themeComponent = QStringLiteral("theme");

// A box with its top and bottom corners rounded.
QPainterPath roundedBox(const QRectF &box, qreal top, qreal bottom)
{
    // Radii are clamped to between 0 and half the shorter side, so a radius of 50 on a 60×40 box
    // becomes 20 and the arcs cannot overlap.
    top = std::clamp(top, 0.0, std::min(box.width(), box.height()) / 2);
    bottom = std::clamp(bottom, 0.0, std::min(box.width(), box.height()) / 2);
    QPainterPath path;
    path.moveTo(box.left(), box.top() + top);
    // Each corner is a quarter arc in a square twice the radius wide; the negative sweeps make the
    // outline run top-left, top-right, bottom-right, bottom-left.
    path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(box.right() - top, box.top());
    path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottom);
    path.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(box.left() + bottom, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

} // namespace

NasPicture::NasPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

NasPicture::~NasPicture() = default;

void NasPicture::setPath(const QString &path)
{
    setSource(_path, path);
}

void NasPicture::setRevision(const QString &revision)
{
    setSource(_revision, revision);
}

void NasPicture::setNasId(const QString &nasId)
{
    setSource(_nasId, nasId);
}

void NasPicture::setSource(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    emit sourceChanged();
    // Before componentComplete a change only records the value; componentComplete makes the first
    // refresh, so setting several source properties in QML loads once.
    if (isComponentComplete())
        refresh();
}

void NasPicture::setFit(Fit fit)
{
    if (fit == _fit)
        return;
    _fit = fit;
    emit appearanceChanged();
    update();
}

void NasPicture::setTopRadius(qreal radius)
{
    setAppearance(_topRadius, radius);
}

void NasPicture::setBottomRadius(qreal radius)
{
    setAppearance(_bottomRadius, radius);
}

void NasPicture::setAppearance(qreal &field, qreal value)
{
    if (qFuzzyCompare(field, value))
        return;
    field = value;
    emit appearanceChanged();
    update();
}

void NasPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    refresh();
}

bool NasPicture::connectSources()
{
    // The container lookup happens once; after that the QPointers tell whether the sources still
    // exist.
    if (!_dio) {
        Container *container = findContainer(this);
        if (!container)
            return false;
        _cache = &container->read(authImageCacheProvider);
        _dio = &container->read(dioProvider);
        _route = &container->read(activeRouteProvider);
        // A new client of the active NAS refreshes, and the shown-key check in refresh keeps a
        // picture already on screen.
        connect(_dio, &ActiveNasDio::clientChanged, this, &NasPicture::refresh);
    }
    // True only while all three objects are alive, since a destroyed one reads as null through its
    // QPointer.
    return _cache && _dio && _route;
}

AuthImageKey NasPicture::keyFor(const QString &clientBaseUrl) const
{
    // Two NASes may serve the same path: the key always names the NAS.
    QString scope = _nasId;
    // Without an explicit id the active NAS's id is used, or the client's base URL when there is
    // no active NAS.
    if (scope.isEmpty())
        scope = _route->activeNasId().value_or(clientBaseUrl);
    return {scope, _path, _revision};
}

void NasPicture::refresh()
{
    // Incrementing first makes any show still running stale, even when this refresh fails at once.
    const quint64 request = ++_request;
    // No path, no picture, and no request to find that out.
    if (_path.isEmpty() || !connectSources()) {
        fail();
        return;
    }
    const std::shared_ptr<HttpClient> client = _dio->client();
    const AuthImageKey key = keyFor(client->options().baseUrl);
    const QString cacheKey = key.cacheKey();
    // A picture already shown for the same key is kept, so a new client for the same NAS does not
    // blank and reload it.
    if (_status == Status::Ready && cacheKey == _shownKey)
        return;
    auto bytes = _cache->load(client, key);
    // Clearing first keeps the old picture from showing while the new key loads.
    setImage({});
    // Held pictures show without a loading state.
    setStatus(bytes->isDone() ? Status::Blank : Status::Loading);
    detach(show(request, cacheKey, std::move(bytes)), this, themeComponent);
}

QCoro::Task<> NasPicture::show(quint64 request, QString key, std::shared_ptr<SharedResult<QByteArray>> bytes)
{
    // The item may be destroyed while awaiting, so every later access goes through this guarded
    // pointer.
    QPointer self(this);
    QImage image;
    try {
        QByteArray encoded = co_await awaitShared(std::move(bytes));
        image = co_await PictureDecoder::decode(std::move(encoded));
    } catch (...) {
        ignoreFailure(themeComponent, QStringLiteral("loading a NAS picture"));
    }
    // A deleted item or a stale request changes nothing; the newer refresh owns the status.
    if (!self || self->_request != request)
        co_return;
    if (image.isNull()) {
        self->fail();
        co_return;
    }
    self->_shownKey = key;
    self->setImage(std::move(image));
    self->setStatus(Status::Ready);
}

void NasPicture::setStatus(Status status)
{
    if (status == _status)
        return;
    _status = status;
    emit statusChanged();
}

void NasPicture::fail()
{
    setImage({});
    setStatus(Status::Failed);
    emit failed();
}

void NasPicture::setImage(QImage image)
{
    // Skipping null over null avoids a needless repaint and implicit-size change.
    if (image.isNull() && _image.isNull())
        return;
    _image = std::move(image);
    // The implicit size follows the picture's pixel size; a null image gives 0×0.
    setImplicitSize(_image.width(), _image.height());
    update();
}

NasPicture::Placement NasPicture::place(QSizeF picture, const QRectF &box, Fit fit)
{
    // An empty picture or box falls back to the whole picture in the whole box.
    if (picture.isEmpty() || box.isEmpty())
        return {box, QRectF(QPointF(), picture)};
    const qreal scaleX = box.width() / picture.width();
    const qreal scaleY = box.height() / picture.height();
    if (fit == Fit::Cover) {
        // Cover takes the larger scale and crops to the centred part that fits: 400×200 into
        // 100×100 gives scale 0.5 and the 200×200 part at (100, 0).
        const qreal scale = std::max(scaleX, scaleY);
        const QSizeF shown(box.width() / scale, box.height() / scale);
        const QPointF corner((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2);
        return {box, QRectF(corner, shown)};
    }
    // Contain takes the smaller scale and centres the whole picture: 400×200 into 100×100 gives
    // scale 0.25, drawn 100×50 at (0, 25).
    const qreal scale = std::min(scaleX, scaleY);
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    const QPointF corner(box.x() + (box.width() - drawn.width()) / 2, box.y() + (box.height() - drawn.height()) / 2);
    return {QRectF(corner, drawn), QRectF(QPointF(), picture)};
}

void NasPicture::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (_image.isNull() || box.isEmpty())
        return;
    const Placement placement = place(_image.size(), box, _fit);
    // The picture is the brush of the rounded shape, so the corners are
    // antialiased (a clip path would not be).
    QTransform toTarget;
    // The calls apply in reverse: a point p lands at target corner + (p − source corner) × target
    // size / source size.
    toTarget.translate(placement.target.x(), placement.target.y());
    toTarget.scale(placement.target.width() / placement.source.width(),
                   placement.target.height() / placement.source.height());
    toTarget.translate(-placement.source.x(), -placement.source.y());
    QBrush brush(_image);
    brush.setTransform(toTarget);
    QPainterPath shape = roundedBox(box, _topRadius, _bottomRadius);
    // When the target is smaller than the box (contain), the shape is cut to the drawn area so the
    // texture brush does not tile into the bars.
    if (placement.target != box) {
        QPainterPath drawn;
        drawn.addRect(placement.target);
        shape = shape.intersected(drawn);
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawPath(shape);
}

} // namespace kestrova
