#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// How many crumbs of a path move into the overflow menu: with more than three,
// all but the last two; otherwise none.
qsizetype overflowCrumbCount(qsizetype crumbCount);

// Splits the crumbs of a path bar (root first, the current folder last) into
// those behind the overflow menu and those shown in the bar.
class BreadcrumbTrail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList crumbs READ crumbs WRITE setCrumbs NOTIFY crumbsChanged)
    Q_PROPERTY(QVariantList overflow READ overflow NOTIFY crumbsChanged)
    Q_PROPERTY(QVariantList shown READ shown NOTIFY crumbsChanged)

public:
    using QObject::QObject;

    QVariantList crumbs() const { return _crumbs; }
    void setCrumbs(const QVariantList &crumbs);
    QVariantList overflow() const;
    QVariantList shown() const;

signals:
    void crumbsChanged();

private:
    QVariantList _crumbs;
};

} // namespace kestrova
