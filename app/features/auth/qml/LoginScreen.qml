import QtQuick
import Kestrova
import Kestrova.Features

// The sign-in screen: sign-in through the browser and, when the active NAS
// offers it, through the user's organisation; beside it the state of the NAS
// service on this computer. It never navigates itself: the
// sign-in state moves the router on.
Item {
    id: root

    property var route: null

    objectName: "login-screen"

    LoginController { id: controller }

    // A line with a word in its middle.
    component OrDivider: Row {
        width: parent ? parent.width : 0
        spacing: 12

        Rectangle {
            width: (parent.width - orLabel.width - 24) / 2
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: ThemeContext.colors.outlineVariant
        }
        AppText {
            id: orLabel
            role: "labelMedium"
            color: ThemeContext.colors.onSurfaceVariant
            text: "or"
        }
        Rectangle {
            width: (parent.width - orLabel.width - 24) / 2
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: ThemeContext.colors.outlineVariant
        }
    }

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Sign in to access your personal cloud."
        heroTitle: "Your files, on your own hardware."
        heroBody: "Kestrova turns your NAS into a private cloud — photos, media and documents, shared with the people you choose. No subscriptions, no third-party servers."
        heroFeatures: [
            { icon: "verified_user", label: "End-to-end on your network" },
            { icon: "devices", label: "Web, Android and iOS" },
            { icon: "group", label: "Share with family and teams" }
        ]
        claimPanel: ClaimPanel {}
        formTop: Column {
            spacing: 4

            AppText { role: "headlineSmall"; text: "Welcome back" }
            AppText {
                role: "bodyMedium"
                color: ThemeContext.colors.onSurfaceVariant
                text: "Sign in to access your personal cloud."
            }
        }

        AppCard {
            padding: 24

            Column {
                width: parent.width

                PrimaryButton {
                    objectName: "login-browser"
                    width: parent.width
                    text: controller.browserBusy ? "Waiting for your browser…" : "Sign in with your browser"
                    enabled: !controller.browserBusy
                    onClicked: controller.signInWithBrowser()
                }
                VGap { size: 8; visible: controller.browserBusy }
                SecondaryButton {
                    objectName: "login-browser-restart"
                    width: parent.width
                    visible: controller.browserBusy
                    text: "Start again"
                    onClicked: controller.signInWithBrowser()
                }
                VGap { size: 8 }
                AppText {
                    width: parent.width
                    role: "bodySmall"
                    color: ThemeContext.colors.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "A browser window will open to verify your identity and phone number."
                }
                VGap { size: 8; visible: browserError.visible }
                AppText {
                    id: browserError

                    objectName: "login-browser-error"
                    width: parent.width
                    visible: text !== ""
                    color: ThemeContext.colors.error
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.browserError
                }

                Column {
                    width: parent.width
                    visible: controller.ssoShown

                    VGap { size: 24 }
                    OrDivider {}
                    VGap { size: 24 }
                    SecondaryButton {
                        objectName: "login-sso"
                        width: parent.width
                        iconName: "corporate_fare"
                        text: controller.ssoLabel
                        enabled: !controller.ssoBusy
                        onClicked: controller.signInWithSso()
                    }
                    VGap { size: 8; visible: ssoMessage.visible }
                    AppText {
                        id: ssoMessage

                        objectName: "login-sso-message"
                        width: parent.width
                        visible: text !== ""
                        color: ThemeContext.colors.error
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: controller.ssoMessage
                    }
                    Column {
                        width: parent.width
                        visible: controller.ssoCodeShown

                        VGap { size: 8 }
                        AppTextField {
                            id: ssoCode

                            objectName: "login-sso-otp"
                            width: parent.width
                            label: "Confirmation code"
                            inputMethodHints: Qt.ImhDigitsOnly
                            onSubmitted: controller.submitSsoCode(text)
                        }
                        VGap { size: 8 }
                        PrimaryButton {
                            objectName: "login-sso-otp-submit"
                            width: parent.width
                            text: controller.ssoBusy ? "Signing in…" : "Confirm code"
                            enabled: !controller.ssoBusy
                            onClicked: controller.submitSsoCode(ssoCode.text)
                        }
                    }
                }

                VGap { size: 8 }
                AppTextButton {
                    objectName: "login-privacy-policy"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Privacy policy"
                    onClicked: controller.openPrivacyPolicy()
                }
            }
        }
    }
}
