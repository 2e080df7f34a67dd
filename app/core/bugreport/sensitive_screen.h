#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class SensitiveContent;

// Placed in a screen that shows a secret: raises the sensitive-content flag
// while `active` holds and the screen exists.
//   SensitiveScreen { active: controller.phase === "backupCodes" }
class SensitiveScreen : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit SensitiveScreen(QObject *parent = nullptr) : QObject(parent) {}
    ~SensitiveScreen() override;

    bool active() const { return _active; }
    void setActive(bool active);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void activeChanged();

private:
    void apply();

    bool _active = true;
    QPointer<SensitiveContent> _content;
};

} // namespace kestrova
