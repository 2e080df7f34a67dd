#pragma once

#include "platform/state/container.h"

#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <memory>

namespace kestrova::testing {

// Loads one screen or control into an offscreen window with its own container
// and engine, so a test can drive it by object name. Overrides go on
// `container` before `load`.
class QmlScreen {
public:
    QmlScreen();
    ~QmlScreen();

    Container container;

    // Loads QML text (it may `import Kestrova`) or a file of the application's
    // module, as the window's content of the given size; false on errors.
    bool loadText(const QString &qml, QSize size = {800, 600});
    bool loadUrl(const QUrl &url, QSize size = {800, 600});
    QString errors() const { return _errors; }

    QQmlEngine &engine() { return *_engine; }
    QQuickWindow &window() { return *_window; }
    QQuickItem *root() const { return _root; }

    void resize(QSize size);

    // The first object with that name in the window, searching both the
    // object tree and the visual tree (delegates and popups included).
    template <class T = QQuickItem>
    T *find(const QString &name) const
    {
        for (QObject *object : findAllObjects(name)) {
            if (auto *typed = qobject_cast<T *>(object))
                return typed;
        }
        return nullptr;
    }
    QList<QQuickItem *> findAll(const QString &name) const;
    QList<QObject *> findAllObjects(const QString &name) const;

    // Runs pending events and lets QML animations run to their end: animation
    // time is driven by the test (a second per call), never by the wall clock.
    void settle();
    void advanceAnimations(int milliseconds);

    // Clicks at a point given in `item`'s coordinates (its centre by default).
    void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt);
    void hover(QQuickItem *item, QPointF at);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);

    // The item's box in window coordinates.
    static QRectF sceneRect(const QQuickItem *item);

private:
    bool finish(class QQmlComponent &component, QSize size);

    std::unique_ptr<class ManualAnimationDriver> _animations;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem *_root = nullptr;
    QString _errors;
};

} // namespace kestrova::testing
