/*
 * Stores the container in a named child object of the engine, which the engine owns and deletes,
 * and finds it again by that name.
 */
#include "platform/qml/qml_container.h"

#include <QQmlEngine>

#include <stdexcept>

namespace kestrova {
namespace {

constexpr auto holderName = "kestrova-container";

class ContainerHolder final : public QObject {
public:
    ContainerHolder(Container &container, QObject *parent) : QObject(parent), container(container)
    {
        setObjectName(QString::fromLatin1(holderName));
    }
    Container &container;
};

ContainerHolder *holderOf(const QJSEngine *engine)
{
    if (!engine)
        return nullptr;
    // dynamic_cast gives nullptr when some other child carries the name.
    return dynamic_cast<ContainerHolder *>(
        engine->findChild<QObject *>(QString::fromLatin1(holderName), Qt::FindDirectChildrenOnly));
}

} // namespace

void installContainer(QQmlEngine &engine, Container &container)
{
    // Installing again replaces the earlier holder.
    delete holderOf(&engine);
    new ContainerHolder(container, &engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

Container &containerOf(QJSEngine *engine)
{
    if (auto *holder = holderOf(engine))
        return holder->container;
    throw std::logic_error("QML engine without the application's container");
}

Container *findContainer(const QObject *object)
{
    // qmlEngine gives nullptr for an object that no QML engine created, and that ends here as
    // nullptr.
    auto *holder = holderOf(qmlEngine(object));
    return holder ? &holder->container : nullptr;
}

} // namespace kestrova
