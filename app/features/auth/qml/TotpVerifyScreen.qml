import QtQuick
import Kestrova
import Kestrova.Features

// Finishes a sign-in at the NAS's two-factor gate with a code from the
// authenticator app or one of the saved backup codes.
Item {
    id: root

    property var route: null

    objectName: "totp-verify-screen"

    TotpVerifyController { id: controller }

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Confirm it is you to finish signing in."

        AppCard {
            padding: 24

            Column {
                width: parent.width

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    radius: 28
                    color: ThemeContext.colors.primaryContainer

                    AppIcon {
                        anchors.centerIn: parent
                        name: "security"
                        size: 28
                        color: ThemeContext.colors.primary
                    }
                }
                VGap { size: 16 }
                AppText { role: "titleLarge"; weight: Font.Bold; text: "Two-factor verification" }
                VGap { size: 4 }
                AppText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    color: ThemeContext.colors.onSurfaceVariant
                    text: controller.useBackup ? "Enter one of your saved backup codes."
                                               : "Enter the 6-digit code from your authenticator app."
                }
                VGap { size: 32 }
                OtpBoxesInput {
                    id: code

                    objectName: "totp-verify-code-field"
                    visible: !controller.useBackup
                    autofocus: visible
                    enabled: !controller.busy
                    onChanged: controller.clearError()
                    onSubmitted: controller.verify(code.text, backup.text)
                }
                AppTextField {
                    id: backup

                    objectName: "totp-verify-backup-field"
                    width: parent.width
                    visible: controller.useBackup
                    label: "Backup code"
                    hint: "e.g. ABCD1234"
                    onChanged: controller.clearError()
                    onSubmitted: controller.verify(code.text, backup.text)
                }
                VGap { size: 8; visible: error.visible }
                AppText {
                    id: error

                    objectName: "totp-verify-error"
                    width: parent.width
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    color: ThemeContext.colors.error
                    text: controller.error
                }
                VGap { size: 32 }
                PrimaryButton {
                    objectName: "totp-verify-submit"
                    width: parent.width
                    text: controller.busy ? "Verifying…" : "Verify"
                    enabled: !controller.busy
                    onClicked: controller.verify(code.text, backup.text)
                }
                VGap { size: 16 }
                AppTextButton {
                    objectName: "totp-verify-toggle-backup"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enabled: !controller.busy
                    text: controller.useBackup ? "Use my authenticator app instead" : "Use a backup code instead"
                    onClicked: controller.toggleBackup()
                }
                AppTextButton {
                    objectName: "totp-verify-sign-out"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enabled: !controller.busy
                    text: "Sign out and start over"
                    onClicked: controller.signOut()
                }
            }
        }
    }
}
