import QtQuick
import Kestrova
import Kestrova.Features

// "Permissions" of a folder: per member, View, Edit and Manage as segmented
// choices. Hidden entirely for a user who may not see the folder's list.
Column {
    id: root

    required property string folderId

    signal message(string text)

    objectName: "acl-editor"
    visible: acl.status !== "hidden"
    spacing: 12

    AclEditorController {
        id: acl
        objectName: "acl-editor-state"
        folderId: root.folderId
        onMessage: text => root.message(text)
    }

    component ControlRow: Row {
        id: control
        property string dimension
        property string userId
        property string label
        property var options: []
        property string value
        signal chosen(string value)

        width: parent.width
        spacing: 8

        AppText {
            anchors.verticalCenter: parent.verticalCenter
            width: 56
            role: "bodySmall"
            color: ThemeContext.colors.onSurfaceVariant
            text: control.label
        }
        AppSegmented {
            objectName: "acl-" + control.dimension + "-" + control.userId
            width: parent.width - 64
            segments: control.options
            selected: control.value
            onChanged: value => control.chosen(value)
        }
    }

    SectionHeader {
        width: parent.width
        title: "Permissions"
    }
    Skeleton {
        width: parent.width
        visible: acl.status === "loading"
    }
    EmptyState {
        width: parent.width
        height: 120
        visible: acl.status === "failed"
        icon: "error_outline"
        title: "Could not load permissions"
    }
    EmptyState {
        width: parent.width
        height: 120
        visible: acl.status === "empty"
        icon: "group_off"
        title: "No other members yet"
    }
    Repeater {
        model: acl.status === "rows" ? acl.rows : []
        Column {
            id: member
            required property var modelData
            objectName: "acl-row-" + modelData.userId
            width: root.width
            spacing: 6

            AppText {
                role: "titleSmall"
                text: member.modelData.displayName
            }
            ControlRow {
                dimension: "read"
                userId: member.modelData.userId
                label: "View"
                options: member.modelData.readOptions
                value: member.modelData.read
                onChosen: value => member.modelData.setRead(value)
            }
            ControlRow {
                dimension: "write"
                userId: member.modelData.userId
                label: "Edit"
                options: member.modelData.writeOptions
                value: member.modelData.write
                onChosen: value => member.modelData.setWrite(value)
            }
            ControlRow {
                dimension: "manage"
                userId: member.modelData.userId
                label: "Manage"
                options: member.modelData.manageOptions
                value: member.modelData.manage
                onChosen: value => member.modelData.setManage(value)
            }
        }
    }
}
