#pragma once

#include "platform/state/container.h"

class QJSEngine;
class QObject;
class QQmlEngine;

namespace kestrova {

// Gives a QML engine the application's container, so that singletons and
// items the engine creates reach their objects through it (nothing is global).
// Also points the engine at the application's QML module in the resources.
void installContainer(QQmlEngine &engine, Container &container);

// The container of the engine; throws std::logic_error when none was installed.
Container &containerOf(QJSEngine *engine);
// The container of the engine that created `object`, or nullptr.
Container *findContainer(const QObject *object);

} // namespace kestrova
