import QtQuick
import Kestrova
import Kestrova.Features

// Who belongs to a NAS according to the cloud registry: the body of the
// "Members" modal, for the registry key the modal carries.
Column {
    id: root

    property var modal: null
    property string registryKey: modal && modal.payload ? modal.payload : ""

    width: parent ? parent.width : 0

    CloudMembersSheetController {
        id: controller

        registryKey: root.registryKey
    }

    Item {
        width: parent.width
        height: 96
        visible: controller.phase === "loading"

        AppLoadingIndicator { anchors.centerIn: parent }
    }
    EmptyState {
        objectName: "cloud-members-unavailable"
        width: parent.width
        visible: controller.phase === "unavailable"
        icon: "cloud_off"
        title: "Members unavailable"
        message: "Could not load the member list right now."
    }
    EmptyState {
        objectName: "cloud-members-empty"
        width: parent.width
        visible: controller.phase === "empty"
        icon: "group_off"
        title: "No members yet"
    }
    Repeater {
        model: controller.phase === "members" ? controller.rows : []

        delegate: Item {
            required property var modelData

            objectName: "cloud-member-" + modelData.uid
            width: root.width
            height: Math.max(56, names.implicitHeight + 16)

            Column {
                id: names

                anchors.left: parent.left
                anchors.right: chips.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter

                AppText {
                    width: parent.width
                    role: "bodyLarge"
                    elide: Text.ElideRight
                    text: modelData.name
                }
                AppText {
                    visible: text !== ""
                    role: "bodySmall"
                    color: ThemeContext.colors.onSurfaceVariant
                    text: modelData.joined
                }
            }
            Row {
                id: chips

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                StatusChip { label: modelData.role; tone: modelData.roleTone }
                StatusChip { label: modelData.status; tone: modelData.statusTone }
            }
        }
    }
}
