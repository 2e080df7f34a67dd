/*
 * Binds a QML members sheet to the member list of one registry key and turns that list's state
 * into a phase string and row maps. follow() runs whenever the key changes or the component
 * completes. It drops the old connection, reads the list from the container found for this object,
 * and forwards the list's changed signal as this object's changed, which notifies all three
 * properties.
 */
#include "features/account/cloud_members_sheet_controller.h"

#include "core/utils/date_format.h"
#include "features/account/cloud_member_list.h"
#include "platform/qml/qml_container.h"

#include <QVariantMap>

namespace kestrova {

CloudMembersSheetController::CloudMembersSheetController(QObject *parent) : QObject(parent) {}

void CloudMembersSheetController::setRegistryKey(const QString &registryKey)
{
    // An unchanged key neither rereads nor refreshes the list, and emits nothing.
    if (registryKey == _registryKey)
        return;
    _registryKey = registryKey;
    follow();
}

void CloudMembersSheetController::componentComplete()
{
    _complete = true;
    follow();
}

void CloudMembersSheetController::follow()
{
    // Disconnects the old list so its updates stop reaching this sheet after a key switch.
    if (_list)
        disconnect(_list, nullptr, this, nullptr);
    _list = nullptr;
    // The container is looked up only after componentComplete; with an empty key or no container
    // there is no list, and phase reads "loading".
    Container *container = _complete && !_registryKey.isEmpty() ? findContainer(this) : nullptr;
    if (container) {
        _list = &container->read(cloudMemberListProvider, _registryKey);
        connect(_list, &CloudMemberListNotifier::changed, this, &CloudMembersSheetController::changed);
        // A sheet opened again shows the list as it is now.
        if (!_list->state().loading)
            _list->invalidate();
    }
    // Emitted even when no list was found, so QML rereads phase and rows after every key change.
    emit changed();
}

QString CloudMembersSheetController::phase() const
{
    // Having no list yet counts as loading, not as unavailable.
    if (!_list || _list->state().loading)
        return QStringLiteral("loading");
    const auto &members = _list->state().members;
    // Absent members, as opposed to an empty list, mean the list could not be had.
    if (!members)
        return QStringLiteral("unavailable");
    return members->isEmpty() ? QStringLiteral("empty") : QStringLiteral("members");
}

QVariantList CloudMembersSheetController::rows() const
{
    QVariantList rows;
    if (!_list || !_list->state().members)
        return rows;
    for (const CloudMember &member : *_list->state().members) {
        // Any role other than "admin" shows as "Member", and any status other than "active" gets
        // the neutral tone.
        const bool admin = member.role == QLatin1String("admin");
        const bool active = member.status == QLatin1String("active");
        // The "joined" text is an empty string when the member has no join date.
        rows.append(QVariantMap{
            {QStringLiteral("uid"), member.uid},
            {QStringLiteral("name"), member.displayName},
            {QStringLiteral("joined"),
             member.joinedAt ? QStringLiteral("Joined ") + formatShortDate(*member.joinedAt) : QString()},
            {QStringLiteral("role"), admin ? QStringLiteral("Admin") : QStringLiteral("Member")},
            {QStringLiteral("roleTone"), admin ? QStringLiteral("accent") : QStringLiteral("neutral")},
            {QStringLiteral("status"), member.status},
            {QStringLiteral("statusTone"), active ? QStringLiteral("success") : QStringLiteral("neutral")},
        });
    }
    return rows;
}

} // namespace kestrova
