import QtQuick
import Kestrova
import Kestrova.Features

// Enrols an authenticator app in five phases: loading the secret, a load
// error, the QR code with a first code, the one-time backup codes and, when
// sign-in asked for the set-up, a further code that finishes the sign-in.
Item {
    id: root

    property var route: null

    objectName: "totp-setup-screen"

    TotpSetupController {
        id: controller

        onNotice: text => {
            noticeBox.text = text
            noticeTimer.restart()
        }
        onCloseRequested: if (AppRouter.canPop()) AppRouter.pop()
        onSignedIn: AppRouter.go("/")
    }

    Component.onCompleted: controller.load()

    // The secret, its QR code and the backup codes stay out of bug reports.
    SensitiveScreen {
        objectName: "totp-setup-sensitive"
        active: controller.phase === "enterCode" || controller.phase === "backupCodes"
    }

    component Title: AppText {
        width: parent ? parent.width : 0
        role: "titleLarge"
        weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    component ErrorLine: AppText {
        width: parent ? parent.width : 0
        visible: text !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: ThemeContext.colors.error
        text: controller.error
    }

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Set up two-factor authentication."

        AppCard {
            padding: 24

            // One phase at a time; a Column leaves the hidden ones out of its height.
            Column {
                width: parent.width

                // loading
                Item {
                    width: parent.width
                    height: 160
                    visible: controller.phase === "loading"

                    AppLoadingIndicator { anchors.centerIn: parent; size: 40 }
                }

                // error
                Column {
                    width: parent.width
                    visible: controller.phase === "error"

                    ErrorLine { objectName: "totp-setup-load-error" }
                    VGap { size: 24 }
                    PrimaryButton {
                        objectName: "totp-setup-retry"
                        width: parent.width
                        text: "Try again"
                        onClicked: controller.load()
                    }
                    VGap { size: 16; visible: controller.forced }
                    AppTextButton {
                        objectName: "totp-setup-sign-out"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: controller.forced
                        text: "Sign out and start over"
                        onClicked: controller.signOut()
                    }
                }

                // enterCode
                Column {
                    width: parent.width
                    visible: controller.phase === "enterCode"

                    Title { text: "Scan with your authenticator app" }
                    VGap { size: 24 }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 200
                        height: 200
                        radius: ThemeContext.tokens.radiusLarge
                        // A QR code needs a light quiet zone in both themes.
                        color: "white"

                        QrCodeView {
                            objectName: "totp-setup-qr"
                            anchors.centerIn: parent
                            width: 176
                            height: 176
                            text: controller.otpauthUrl
                        }
                    }
                    VGap { size: 24 }
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "Or enter this key manually"
                    }
                    VGap { size: 4 }
                    AppCard {
                        width: parent.width
                        padding: 12

                        Row {
                            width: parent.width
                            spacing: 8

                            AppText {
                                objectName: "totp-setup-manual-key"
                                width: parent.width - copyKey.width - 8
                                anchors.verticalCenter: parent.verticalCenter
                                tabular: true
                                wrapMode: Text.WrapAnywhere
                                text: controller.secret
                            }
                            AppIconButton {
                                id: copyKey

                                objectName: "totp-setup-copy-key"
                                iconName: "content_copy"
                                tooltip: "Copy key"
                                onClicked: controller.copyKey()
                            }
                        }
                    }
                    VGap { size: 32 }
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Enter the 6-digit code your app now shows"
                    }
                    VGap { size: 16 }
                    OtpBoxesInput {
                        id: confirmCode

                        objectName: "totp-setup-confirm-field"
                        anchors.horizontalCenter: parent.horizontalCenter
                        autofocus: controller.phase === "enterCode"
                        enabled: !controller.busy
                        onChanged: controller.clearError()
                        onSubmitted: controller.confirm(confirmCode.text)
                    }
                    VGap { size: 8; visible: controller.error !== "" }
                    ErrorLine { objectName: "totp-setup-error" }
                    VGap { size: 32 }
                    PrimaryButton {
                        objectName: "totp-setup-confirm-submit"
                        width: parent.width
                        text: controller.busy ? "Confirming…" : "Confirm"
                        enabled: !controller.busy
                        onClicked: controller.confirm(confirmCode.text)
                    }
                }

                // backupCodes
                Column {
                    width: parent.width
                    visible: controller.phase === "backupCodes"

                    Title { text: "Save your backup codes" }
                    VGap { size: 4 }
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "Each code works once, in place of your authenticator app. They are shown only this one time."
                    }
                    VGap { size: 24 }
                    AppCard {
                        width: parent.width

                        Column {
                            objectName: "totp-setup-backup-codes"
                            width: parent.width
                            spacing: 6

                            readonly property string text: controller.backupCodes.join("\n")

                            Repeater {
                                model: controller.backupCodes

                                AppText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    tabular: true
                                    text: modelData
                                }
                            }
                        }
                    }
                    VGap { size: 8 }
                    SecondaryButton {
                        objectName: "totp-setup-copy-backup-codes"
                        anchors.horizontalCenter: parent.horizontalCenter
                        iconName: "content_copy"
                        text: "Copy all"
                        onClicked: controller.copyBackupCodes()
                    }
                    VGap { size: 24 }
                    Row {
                        spacing: 8

                        AppCheckBox {
                            objectName: "totp-setup-saved-confirm"
                            anchors.verticalCenter: parent.verticalCenter
                            checked: controller.saved
                            onClicked: controller.saved = !controller.saved
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "I saved these backup codes somewhere safe"
                        }
                    }
                    VGap { size: 16 }
                    PrimaryButton {
                        objectName: "totp-setup-backup-codes-continue"
                        width: parent.width
                        text: controller.forced ? "Continue" : "Done"
                        enabled: controller.saved
                        onClicked: controller.leaveBackupCodes()
                    }
                }

                // finishLogin
                Column {
                    width: parent.width
                    visible: controller.phase === "finishLogin"

                    AppText { role: "titleLarge"; weight: Font.Bold; text: "Finish signing in" }
                    VGap { size: 4 }
                    AppText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "Two-factor authentication is set up. Enter a new code from your app to finish signing in."
                    }
                    VGap { size: 32 }
                    OtpBoxesInput {
                        id: finishCode

                        objectName: "totp-setup-finish-field"
                        autofocus: controller.phase === "finishLogin"
                        enabled: !controller.busy
                        onChanged: controller.clearError()
                        onSubmitted: controller.finish(finishCode.text)
                    }
                    VGap { size: 8; visible: controller.error !== "" }
                    AppText {
                        objectName: "totp-setup-finish-error"
                        width: parent.width
                        visible: text !== ""
                        wrapMode: Text.Wrap
                        color: ThemeContext.colors.error
                        text: controller.error
                    }
                    VGap { size: 32 }
                    PrimaryButton {
                        objectName: "totp-setup-finish-submit"
                        width: parent.width
                        text: controller.busy ? "Verifying…" : "Verify"
                        enabled: !controller.busy
                        onClicked: controller.finish(finishCode.text)
                    }
                    VGap { size: 16 }
                    AppTextButton {
                        objectName: "totp-setup-finish-sign-out"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enabled: !controller.busy
                        text: "Sign out and start over"
                        onClicked: controller.signOut()
                    }
                }
            }
        }
    }

    // The floating message of a copy.
    Rectangle {
        id: noticeBox

        objectName: "totp-setup-notice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: noticeText.implicitWidth + 32
        height: noticeText.implicitHeight + 20
        radius: ThemeContext.tokens.radiusSmall
        color: ThemeContext.colors.inverseSurface
        visible: noticeTimer.running
        property alias text: noticeText.text

        AppText {
            id: noticeText

            anchors.centerIn: parent
            color: ThemeContext.colors.onInverseSurface
        }
        Timer { id: noticeTimer; interval: 4000 }
    }
}
