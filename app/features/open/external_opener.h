#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

namespace kestrova {

class DesktopOpen;

// Opens URLs and file URLs in the default application of a MIME type. Only
// the types the desktop may hand over are ever asked about, and only URLs the
// launch guard lets through are opened.
class ExternalOpener {
public:
    virtual ~ExternalOpener() = default;

    // Whether some application is the type's default.
    virtual QCoro::Task<bool> canResolve(QString mime) = 0;
    // Whether the default application took the URL.
    virtual QCoro::Task<bool> open(QString url, QString mime) = 0;
    // Whether the type's default application refuses web links.
    virtual QCoro::Task<bool> ignoresWebLinks(QString mime) = 0;
};

// The opener over the desktop-open plug-in.
class DesktopDefaultAppOpener final : public ExternalOpener {
public:
    explicit DesktopDefaultAppOpener(DesktopOpen &desktopOpen) : _desktopOpen(desktopOpen) {}

    QCoro::Task<bool> canResolve(QString mime) override;
    QCoro::Task<bool> open(QString url, QString mime) override;
    QCoro::Task<bool> ignoresWebLinks(QString mime) override;

private:
    DesktopOpen &_desktopOpen;
};

extern const Provider<ExternalOpener> externalOpenerProvider;

} // namespace kestrova
