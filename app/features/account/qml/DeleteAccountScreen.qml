import QtQuick
import Kestrova
import Kestrova.Features

// Deleting the cloud account: what it does to each NAS, what happens to the
// user's files on a NAS that goes back to unclaimed, and the deletion itself.
Item {
    id: root

    property var route: null

    objectName: "delete-account-screen"

    DeleteAccountScreenController {
        id: controller

        onReauthRequested: {
            Modals.showAppModal(root, reauthPanel, "Confirm your phone")
                .then(result => controller.reauthFinished(result === true))
        }
    }

    Component {
        id: reauthPanel

        PhoneReauthPanel {}
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.colors.surface
    }

    Row {
        id: header

        x: 16
        y: 12
        spacing: 8

        RoundIconButton {
            objectName: "delete-account-back"
            iconName: "arrow_back"
            tooltip: "Back"
            enabled: !controller.deleting
            onClicked: if (AppRouter.canPop()) AppRouter.pop()
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            role: "titleLarge"
            text: "Delete account"
        }
    }

    AppLoadingIndicator {
        anchors.centerIn: parent
        visible: controller.phase === "loading"
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16
        visible: controller.phase === "failed"

        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "We couldn't check what deleting your account would change. Check your connection and try again."
        }
        SecondaryButton {
            objectName: "delete-account-retry-preview"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Try again"
            onClicked: controller.reload()
        }
    }

    AppFlickable {
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: controller.phase === "ready"
        contentHeight: content.height + 48

        ContentConstraint {
            width: parent.width
            height: content.height
            y: 24
            maxWidth: 480

            Column {
                id: content

                width: parent.width - 48
                x: 24
                spacing: 16

                AppText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    color: ThemeContext.colors.error
                    text: "This deletes your Kestrova account. Encrypted files on a NAS can then only be opened with your recovery words. This can't be undone."
                }

                AppCard {
                    width: parent.width
                    padding: 16
                    visible: controller.entries.length > 0

                    Column {
                        width: parent.width
                        spacing: 12

                        AppText { role: "titleMedium"; text: "What happens to your NAS devices" }
                        Repeater {
                            model: controller.entries

                            delegate: Column {
                                required property var modelData
                                readonly property string key: modelData.registryKey

                                width: parent.width
                                spacing: 8

                                AppText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: modelData.line
                                }
                                AppText {
                                    objectName: "pool-unreachable-" + key
                                    visible: modelData.pool === "unreachable"
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    role: "bodySmall"
                                    color: ThemeContext.colors.onSurfaceVariant
                                    text: "Can't reach " + modelData.nasName + " to list your files, so they will be kept for whoever claims it next."
                                }
                                Column {
                                    visible: modelData.pool === "files"
                                    width: parent.width
                                    spacing: 4

                                    FixedHeightList {
                                        objectName: "pool-files-list-" + key
                                        width: parent.width
                                        lines: modelData.rows || []
                                    }
                                    PoolChoice {
                                        objectName: "pool-choice-delete-" + key
                                        text: "Delete these files"
                                        checked: modelData.choice === "delete"
                                        enabled: !controller.deleting
                                        onClicked: controller.choose(key, "delete")
                                    }
                                    PoolChoice {
                                        objectName: "pool-choice-keep-" + key
                                        text: "Keep them for whoever claims " + modelData.nasName + " next"
                                        checked: modelData.choice === "keep"
                                        enabled: !controller.deleting
                                        onClicked: controller.choose(key, "keep")
                                    }
                                    AppText {
                                        objectName: "pool-delete-note-" + key
                                        visible: modelData.choice === "delete"
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        role: "bodySmall"
                                        color: ThemeContext.colors.onSurfaceVariant
                                        text: modelData.deleteNote || ""
                                    }
                                    Repeater {
                                        model: modelData.choice === "keep" ? modelData.keepNotes : []

                                        delegate: AppText {
                                            required property string modelData
                                            width: parent.width
                                            wrapMode: Text.Wrap
                                            role: "bodySmall"
                                            color: ThemeContext.colors.onSurfaceVariant
                                            text: modelData
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                AppText {
                    objectName: "delete-account-error"
                    width: parent.width
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    color: ThemeContext.colors.error
                    text: controller.error
                }
                DestructiveButton {
                    objectName: "delete-account-confirm"
                    width: parent.width
                    text: controller.error !== "" ? "Try again" : "Delete my account"
                    enabled: controller.canDelete && !controller.deleting
                    loading: controller.deleting
                    onClicked: controller.confirm()
                }
                SecondaryButton {
                    objectName: "delete-account-cancel"
                    width: parent.width
                    visible: controller.anyChoiceNeeded
                    enabled: !controller.deleting
                    text: "Cancel account deletion"
                    onClicked: if (AppRouter.canPop()) AppRouter.pop()
                }
            }
        }
    }
}
