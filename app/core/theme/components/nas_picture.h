#pragma once

#include "platform/async/shared_result.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrova {

class ActiveNasDio;
class ActiveRoute;
class AuthImageCache;
struct AuthImageKey;

// The picture of a NAS path, fetched with the active NAS's client through
// the process-wide picture cache, decoded off the UI thread and drawn with
// its fit and rounded corners. `status` tells the control around it what to
// show instead while there is no picture. A new client of the active NAS
// (another NAS, another route) loads the picture again unless it is shown.
class NasPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(QString revision READ revision WRITE setRevision NOTIFY sourceChanged)
    Q_PROPERTY(QString nasId READ nasId WRITE setNasId NOTIFY sourceChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY appearanceChanged)
    Q_PROPERTY(qreal topRadius READ topRadius WRITE setTopRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY appearanceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum class Fit { Cover, Contain };
    Q_ENUM(Fit)
    // Blank: nothing yet, and nothing to show for it (a held picture being
    // decoded); Loading: the bytes are on their way.
    enum class Status { Blank, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit NasPicture(QQuickItem *parent = nullptr);
    ~NasPicture() override;

    QString path() const { return _path; }
    void setPath(const QString &path);
    QString revision() const { return _revision; }
    void setRevision(const QString &revision);
    QString nasId() const { return _nasId; }
    void setNasId(const QString &nasId);
    Fit fit() const { return _fit; }
    void setFit(Fit fit);
    qreal topRadius() const { return _topRadius; }
    void setTopRadius(qreal radius);
    qreal bottomRadius() const { return _bottomRadius; }
    void setBottomRadius(qreal radius);
    Status status() const { return _status; }

    void componentComplete() override;
    void paint(QPainter *painter) override;

    // Where a picture of `picture` size lands in `box`, and which part of it.
    struct Placement {
        QRectF target;
        QRectF source;
    };
    static Placement place(QSizeF picture, const QRectF &box, Fit fit);

signals:
    void sourceChanged();
    void appearanceChanged();
    void statusChanged();
    // Every attempt that ends without a picture, also one that fails again.
    void failed();

private:
    void setSource(QString &field, const QString &value);
    void setAppearance(qreal &field, qreal value);
    // The picture cache and the active NAS's client and route, from the
    // application's container on first need; false without one.
    bool connectSources();
    AuthImageKey keyFor(const QString &clientBaseUrl) const;
    void refresh();
    QCoro::Task<> show(quint64 request, QString key, std::shared_ptr<SharedResult<QByteArray>> bytes);
    void setStatus(Status status);
    void fail();
    void setImage(QImage image);

    QString _path;
    QString _revision;
    QString _nasId;
    Fit _fit = Fit::Cover;
    qreal _topRadius = 0;
    qreal _bottomRadius = 0;
    Status _status = Status::Blank;

    QPointer<AuthImageCache> _cache;
    QPointer<ActiveNasDio> _dio;
    QPointer<ActiveRoute> _route;
    quint64 _request = 0;
    QString _shownKey;
    QImage _image;
};

} // namespace kestrova
