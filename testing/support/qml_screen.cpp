/*
 * Hosts one QML component in its own engine and window, with animation time moved by a manual
 * driver instead of the wall clock. loadText or loadUrl builds a fresh engine with the container
 * installed, and finish creates the root item, puts it into the window's content, sizes it and
 * waits for exposure. Each input helper sends a QTest event to the window and then settles: the
 * driver steps a second ahead and frames are rendered, so bindings, layouts and deferred deletes
 * are done before the test checks anything.
 */
#include "support/qml_screen.h"

#include "core/theme/app_fonts.h"
#include "platform/qml/qml_container.h"

#include <QAnimationDriver>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QSet>
#include <QTest>

namespace kestrova::testing {

// A driver whose clock moves only through advanceBy; each call adds the step and ticks running
// animations once.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override { return _elapsed; }
    void advanceBy(int milliseconds)
    {
        _elapsed += milliseconds;
        advance();
    }

private:
    qint64 _elapsed = 0;
};

QmlScreen::QmlScreen() : _animations(std::make_unique<ManualAnimationDriver>())
{
    // Once installed, animations follow this driver's clock until the destructor uninstalls it.
    _animations->install();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::load();
}

QmlScreen::~QmlScreen()
{
    // Items first, then the engine, then what the container holds.
    delete _root;
    _window.reset();
    _engine.reset();
    container.dispose();
    _animations->uninstall();
}

bool QmlScreen::loadText(const QString &qml, QSize size)
{
    _engine = std::make_unique<QQmlEngine>();
    installContainer(*_engine, container);
    QQmlComponent component(_engine.get());
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Screen.qml")));
    return finish(component, size);
}

bool QmlScreen::loadUrl(const QUrl &url, QSize size)
{
    _engine = std::make_unique<QQmlEngine>();
    installContainer(*_engine, container);
    QQmlComponent component(_engine.get(), url);
    return finish(component, size);
}

bool QmlScreen::finish(QQmlComponent &component, QSize size)
{
    _window = std::make_unique<QQuickWindow>();
    QObject *object = component.create();
    // A root that is not an item counts as a failure, and the object is deleted here because
    // nothing else owns it.
    _root = qobject_cast<QQuickItem *>(object);
    if (!_root) {
        _errors = component.errorString();
        delete object;
        return false;
    }
    // Both parents are needed: the QObject parent puts the root in the object tree that
    // findAllObjects walks, and the item parent makes it part of the scene.
    _root->setParent(_window->contentItem());
    _root->setParentItem(_window->contentItem());
    resize(size);
    _window->show();
    // An exposure timeout is recorded but loading still settles; the result is false whenever any
    // error text is set.
    if (!QTest::qWaitForWindowExposed(_window.get()))
        _errors = QStringLiteral("window not exposed");
    settle();
    return _errors.isEmpty();
}

void QmlScreen::resize(QSize size)
{
    _window->resize(size);
    _window->contentItem()->setSize(size);
    _root->setSize(size);
    settle();
}

QList<QObject *> QmlScreen::findAllObjects(const QString &name) const
{
    QList<QObject *> found;
    QSet<QObject *> seen;
    // Walks breadth-first over both children() and childItems(), since visual children such as
    // delegates need not be QObject children; the seen set stops an object reached both ways from
    // being counted twice.
    QList<QObject *> queue{_window->contentItem()};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == name)
            found.append(object);
        queue.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return found;
}

QList<QQuickItem *> QmlScreen::findAll(const QString &name) const
{
    QList<QQuickItem *> items;
    for (QObject *object : findAllObjects(name)) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            items.append(item);
    }
    return items;
}

void QmlScreen::settle()
{
    advanceAnimations(1000);
}

void QmlScreen::advanceAnimations(int milliseconds)
{
    constexpr int step = 20;
    // Animators (the stack's slides among them) start and finish at a frame's sync, and the window's
    // own frames follow the wall clock: render one now and then, so they keep to this clock even
    // when the machine is too busy to draw.
    constexpr int stepsPerFrame = 5;
    // Example: 1000 ms gives 50 steps of 20 ms, and a frame is grabbed on steps 0, 5, 10 and so
    // on, ten frames in all.
    for (int done = 0, steps = 0; done < milliseconds; done += step, ++steps) {
        QCoreApplication::processEvents();
        if (steps % stepsPerFrame == 0)
            _window->grabWindow();
        _animations->advanceBy(step);
    }
    // Four more rounds let work posted by the last frame, deferred deletions included, run and be
    // polished.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A frame polishes every item (layouts, positioners) without waiting for the window's timer.
        _window->grabWindow();
    }
}

QRectF QmlScreen::sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void QmlScreen::click(QQuickItem *item, std::optional<QPointF> at)
{
    const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
    const QPoint point = item->mapToScene(local).toPoint();
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, point);
    settle();
}

void QmlScreen::hover(QQuickItem *item, QPointF at)
{
    QTest::mouseMove(_window.get(), item->mapToScene(at).toPoint());
    settle();
}

void QmlScreen::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(_window.get(), key, modifiers);
    settle();
}

void QmlScreen::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(_window.get(), c.toLatin1());
    settle();
}

} // namespace kestrova::testing
