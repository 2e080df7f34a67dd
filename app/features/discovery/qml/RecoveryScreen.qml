import QtQuick
import Kestrova
import Kestrova.Features

// Explains why the active NAS cannot use its database and offers what helps:
// a retry, an update, a restore from backup. Leaves by itself once the NAS is
// healthy again.
Rectangle {
    id: root

    property var route: null

    objectName: "recovery-screen"
    color: ThemeContext.colors.surface

    RecoveryScreenController { id: controller }

    function runAction(kind) {
        if (kind === "checkUpdates")
            controller.checkForUpdates()
        else if (kind === "restoreBackup")
            Modals.showAppModal(root, restoreExplanation, "Restore from backup", { actions: [okAction] })
    }

    Component {
        id: restoreExplanation
        AppText {
            property var modal
            objectName: "recovery-restore-explanation"
            role: "bodyMedium"
            wrapMode: Text.Wrap
            text: "Restoring runs as a command on this device, not a step in this app. With the backup passphrase and "
                  + "the folder your backups were written to, run Kestrova with its --restore-from flag. The exact "
                  + "command is in the \"Restoring a Backup Without the NAS\" guide that ships with Kestrova."
        }
    }
    Component {
        id: okAction
        AppTextButton {
            property var modal
            text: "OK"
            onClicked: modal.finish(true)
        }
    }

    AppFlickable {
        anchors.fill: parent
        contentHeight: page.implicitHeight + 96

        Column {
            id: page
            y: 48
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(480, root.width - 48)
            spacing: 24

            EmptyState {
                width: parent.width
                icon: controller.icon
                title: controller.title
                message: controller.body
            }
            Column {
                width: parent.width
                spacing: 8

                Repeater {
                    model: controller.actions
                    Loader {
                        required property var modelData
                        required property int index
                        width: parent.width
                        sourceComponent: modelData.kind === "retry" ? retryControl
                                       : index === 0 ? primaryAction : secondaryAction
                        onLoaded: item.recoveryAction = modelData
                    }
                }
                AppTextButton {
                    objectName: "recovery-see-my-devices"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "See my devices"
                    onClicked: controller.seeMyDevices()
                }
            }
        }
    }

    Component {
        id: primaryAction
        PrimaryButton {
            property var recoveryAction: ({})
            objectName: recoveryAction.kind === "checkUpdates" ? "recovery-check-updates" : "recovery-restore-backup"
            text: recoveryAction.label || ""
            onClicked: root.runAction(recoveryAction.kind)
        }
    }
    Component {
        id: secondaryAction
        SecondaryButton {
            property var recoveryAction: ({})
            objectName: recoveryAction.kind === "checkUpdates" ? "recovery-check-updates" : "recovery-restore-backup"
            text: recoveryAction.label || ""
            onClicked: root.runAction(recoveryAction.kind)
        }
    }
    Component {
        id: retryControl
        Column {
            property var recoveryAction: ({})
            spacing: 8

            AppText {
                objectName: "recovery-retry-forbidden"
                visible: controller.retryForbidden
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: ThemeContext.colors.onSurfaceVariant
                text: "Open Kestrova on the NAS itself, or restart it, to retry."
            }
            PrimaryButton {
                objectName: "recovery-retry"
                visible: !controller.retryForbidden
                width: parent.width
                text: controller.retryLabel
                enabled: controller.retryEnabled
                onClicked: controller.retry()
            }
            AppText {
                objectName: "recovery-retry-failed"
                visible: !controller.retryForbidden && controller.retryFailed
                width: parent.width
                role: "bodySmall"
                horizontalAlignment: Text.AlignHCenter
                color: ThemeContext.colors.onSurfaceVariant
                text: "Could not reach the NAS — try again"
            }
        }
    }
}
