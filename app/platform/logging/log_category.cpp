#include "platform/logging/log_category.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace kestrova {
namespace {

// A category only points at its name, so the two live together.
struct NamedCategory {
    explicit NamedCategory(const QString &component)
        : name(QByteArrayLiteral("kestrova.") + component.toUtf8()), category(name.constData(), QtWarningMsg)
    {
    }
    const QByteArray name;
    const QLoggingCategory category;
};

} // namespace

const QLoggingCategory &logCategory(const QString &component)
{
    // Lines come from workers too. The categories are never freed: Qt may log
    // through them until the process ends, after static destructors ran.
    static QMutex lock;
    static auto *const categories = new QHash<QString, const NamedCategory *>();
    QMutexLocker locker(&lock);
    const NamedCategory *&found = (*categories)[component];
    if (!found)
        found = new NamedCategory(component);
    return found->category;
}

} // namespace kestrova
