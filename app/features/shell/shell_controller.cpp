/*
 * Backs the shell's QML with state read from the container. componentComplete finds the container,
 * reads the sidebar, auth, dashboard, connection and realtime-event providers, connects their
 * signals to its own notify signals, and emits each of them once. Until then, and when no
 * container is found, the getters give defaults. The connection state feeds the chip through
 * connectionChipFor, and "access:request" events open the access prompt. Search, log-out and
 * branch changes are handed to providers read from the container.
 */
#include "features/shell/shell_controller.h"

#include "core/connection/connection_manager.h"
#include "core/events/realtime_events.h"
#include "core/p2p/p2p_client.h"
#include "features/auth/auth_controller.h"
#include "features/dashboard/dashboard_nas_list.h"
#include "features/shell/connection_chip.h"
#include "features/shell/shell_state.h"
#include "platform/json/json.h"
#include "platform/qml/qml_container.h"

#include <QJsonDocument>

#include <algorithm>
#include <QStringList>

namespace kestrova {
namespace {

// The event's "data" map as the dialog takes it; an empty map without one.
QVariantMap accessRequestData(const Json &event)
{
    // Goes through compact JSON text so that Qt's parser builds the QVariantMap the dialog takes.
    const auto data = event.find("data");
    if (data == event.end() || !data->is_object())
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(json::compactUtf8(*data))).toVariant().toMap();
}

} // namespace

QString accountDisplayName(const AuthState &state)
{
    QStringList parts;
    // Example: first name "Ada" with an empty last name gives "Ada"; with neither name set, the
    // email is used if there is one.
    for (const auto &part : {state.firstName, state.lastName}) {
        if (part && !part->isEmpty())
            parts.append(*part);
    }
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    if (state.email)
        return *state.email;
    return QStringLiteral("Account");
}

ShellController::ShellController(QObject *parent) : QObject(parent) {}

ShellController::~ShellController() = default;

void ShellController::componentComplete()
{
    _container = findContainer(this);
    // With no container nothing is connected, and every getter keeps its default.
    if (!_container)
        return;
    _collapsed = &_container->read(sidebarCollapsedProvider);
    connect(_collapsed, &StateNotifierBase::changed, this, &ShellController::collapsedChanged);
    _auth = &_container->read(authControllerProvider);
    connect(_auth, &AuthController::changed, this, &ShellController::accountChanged);
    _dashboard = &_container->read(dashboardNasListProvider);
    connect(_dashboard, &DashboardNasList::nasListChanged, this, &ShellController::selectedNasChanged);
    connect(_dashboard, &DashboardNasList::selectionChanged, this, &ShellController::selectedNasChanged);
    _connection = &_container->read(connectionStateProvider);
    connect(_connection, &StateNotifierBase::changed, this, &ShellController::updateChip);
    auto &events = _container->read(realtimeEventsProvider);
    connect(&events, &RealtimeEvents::event, this, &ShellController::onEvent);
    _eventsListening = events.listen();
    // Emitting once after the connections are made lets bindings pick up values that were there
    // before the signals were connected.
    updateChip();
    emit collapsedChanged();
    emit accountChanged();
    emit selectedNasChanged();
}

bool ShellController::collapsed() const
{
    return _collapsed && _collapsed->value();
}

QString ShellController::displayName() const
{
    return _auth ? accountDisplayName(_auth->state()) : QStringLiteral("Account");
}

bool ShellController::adminPanelShown() const
{
    if (!_dashboard)
        return false;
    const std::optional<NasSummary> selected = _dashboard->selectedNas();
    // Shown only when the selected NAS exists and the user's role on it is admin.
    return selected && selected->role == NasRole::admin;
}

bool ShellController::storageShown() const
{
    // True when the selected NAS reports any storage use, including 0.
    return _dashboard && _dashboard->selectedStorageUse();
}

double ShellController::storageUse() const
{
    // A missing use counts as 0, and the value is clamped to 0..1, so 1.2 shows as 1.
    return _dashboard ? std::clamp(_dashboard->selectedStorageUse().value_or(0.0), 0.0, 1.0) : 0.0;
}

void ShellController::toggleCollapsed()
{
    if (_collapsed)
        _collapsed->toggle();
}

void ShellController::openSearch()
{
    if (_container)
        _container->read(shellSearchProvider)();
}

void ShellController::logOut()
{
    if (_container)
        _container->read(shellLogOutProvider)();
}

void ShellController::setActiveBranch(int branch)
{
    if (_container)
        _container->read(activeShellBranchProvider).set(branch);
}

void ShellController::updateChip()
{
    const ConnTransport transport = _connection->value().transport;
    ConnectionChip chip;
    // The active profile matters only offline, and only without a P2P client.
    if (transport == ConnTransport::offline && !_container->read(p2pClientProvider))
        chip = connectionChipFor(transport, _container->read(connectionManagerProvider).profile(), false);
    else
        chip = connectionChipFor(transport, std::nullopt, true);
    // Emits only when the label or tone actually changed, so repeated connection updates that give
    // the same chip send no signal.
    if (chip.label == _chipLabel && chip.tone == _chipTone)
        return;
    _chipLabel = chip.label;
    _chipTone = chip.tone;
    emit chipChanged();
}

void ShellController::onEvent(const Json &event)
{
    const auto type = event.find("type");
    // Ignores events without a string "type" and events of any other type.
    if (type == event.end() || !type->is_string() || type->get<std::string>() != "access:request")
        return;
    _container->read(accessRequestPromptProvider)(accessRequestData(event));
}

} // namespace kestrova
