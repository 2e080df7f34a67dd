#pragma once

#include "platform/json/json.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kestrova {

class AuthController;
class Container;
class DashboardNasList;
class SidebarCollapsed;
template <class T>
class StateNotifier;
struct NasConnectionState;
struct AuthState;

// What the shell around the branches shows and does: the sidebar's fold, the
// account's name, the admin tile and storage of the NAS selected on the
// dashboard, the connection chip, the search and log-out hooks, the branch on
// screen, and the NAS's access requests while the shell is up.
class ShellController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(QString chipLabel READ chipLabel NOTIFY chipChanged)
    Q_PROPERTY(QString chipTone READ chipTone NOTIFY chipChanged)
    Q_PROPERTY(bool adminPanelShown READ adminPanelShown NOTIFY selectedNasChanged)
    Q_PROPERTY(bool storageShown READ storageShown NOTIFY selectedNasChanged)
    Q_PROPERTY(double storageUse READ storageUse NOTIFY selectedNasChanged)

public:
    explicit ShellController(QObject *parent = nullptr);
    ~ShellController() override;

    bool collapsed() const;
    QString displayName() const;
    QString chipLabel() const { return _chipLabel; }
    QString chipTone() const { return _chipTone; }
    bool adminPanelShown() const;
    bool storageShown() const;
    double storageUse() const; // 0 to 1

    Q_INVOKABLE void toggleCollapsed();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void logOut();
    Q_INVOKABLE void setActiveBranch(int branch);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void collapsedChanged();
    void accountChanged();
    void chipChanged();
    void selectedNasChanged();

private:
    void updateChip();
    void onEvent(const Json &event);

    Container *_container = nullptr;
    SidebarCollapsed *_collapsed = nullptr;
    AuthController *_auth = nullptr;
    DashboardNasList *_dashboard = nullptr;
    StateNotifier<NasConnectionState> *_connection = nullptr;
    std::shared_ptr<void> _eventsListening;
    QString _chipLabel;
    QString _chipTone;
};

// "First Last", else the e-mail address, else "Account".
QString accountDisplayName(const AuthState &state);

} // namespace kestrova
