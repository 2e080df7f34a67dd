import QtQuick
import Kestrova

// The body of the sheet shown when a sign-out still finds unsaved offline
// files. The modal's payload: `items` ({ fileId, name, lastEditedAt, size })
// in the offline subsystem's order, and `deletesNow` (the user chose to delete
// this device's data). It closes the modal with "waitHere",
// "syncInBackground" or "skip".
Column {
    id: root

    property var modal: null
    readonly property var items: modal && modal.payload ? modal.payload.items : []
    readonly property bool deletesNow: modal && modal.payload ? modal.payload.deletesNow === true : false

    spacing: 16

    function answer(choice) {
        if (modal)
            modal.finish(choice)
    }

    component Caption: AppText {
        width: parent ? parent.width : 0
        role: "bodySmall"
        color: ThemeContext.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }

    Column {
        width: parent.width
        spacing: 8

        Repeater {
            model: root.items

            Row {
                required property var modelData
                objectName: "pending-sync-item-" + modelData.fileId
                width: parent.width
                spacing: 8

                AppText {
                    id: itemName
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - edited.width - parent.spacing)
                    role: "bodyMedium"
                    text: modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    id: edited
                    anchors.verticalCenter: parent.verticalCenter
                    role: "bodySmall"
                    text: "edited " + Formats.relativeTime(modelData.lastEditedAt)
                    color: ThemeContext.colors.onSurfaceVariant
                }
            }
        }
    }

    StatusBanner {
        width: parent.width
        tone: "info"
        icon: "info"
        message: "If saving doesn't finish, these files stay on this phone exactly as they are. Nothing is deleted. Sign in to this account again to finish saving them."
    }

    PrimaryButton {
        objectName: "pending-sync-wait-here"
        width: parent.width
        text: "Wait here while they save"
        onClicked: root.answer("waitHere")
    }

    Column {
        width: parent.width
        spacing: 4
        SecondaryButton {
            objectName: "pending-sync-background"
            width: parent.width
            text: "Save in the background"
            onClicked: root.answer("syncInBackground")
        }
        Caption {
            text: "We'll keep a sign-in key for up to 7 days, only until these files are saved."
        }
    }

    Column {
        width: parent.width
        spacing: 4
        AppTextButton {
            objectName: "pending-sync-skip"
            width: parent.width
            text: "Skip for now"
            onClicked: root.answer("skip")
        }
        Caption {
            objectName: "pending-sync-skip-caption"
            text: root.deletesNow
                ? "These " + root.items.length + " unsaved " + (root.items.length === 1 ? "file stays" : "files stay")
                  + " on this phone; everything already saved is deleted now."
                : "Leave them on this phone."
        }
    }
}
