import QtQuick
import Kestrova
import Kestrova.Features

// The six-digit code texted to the user's phone, with a resend.
Item {
    id: root

    property var route: null

    objectName: "otp-screen"

    OtpController {
        id: controller

        onNotice: (message, isError) => notice.show(message, isError)
    }

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Confirm your phone to continue."

        AppCard {
            padding: 24

            Column {
                width: parent.width

                RoundIconButton {
                    objectName: "otp-back"
                    visible: AppRouter.canPop()
                    iconName: "arrow_back"
                    tooltip: "Back"
                    onClicked: AppRouter.pop()
                }
                VGap { size: 24; visible: AppRouter.canPop() }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    radius: 28
                    color: ThemeContext.colors.primaryContainer

                    AppIcon {
                        anchors.centerIn: parent
                        name: "sms"
                        size: 28
                        color: ThemeContext.colors.primary
                    }
                }
                VGap { size: 16 }
                AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    role: "titleLarge"
                    weight: Font.Bold
                    text: "Enter verification code"
                }
                VGap { size: 4 }
                AppText {
                    objectName: "otp-sent-to"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: ThemeContext.colors.onSurfaceVariant
                    textFormat: Text.StyledText
                    text: "We sent a 6-digit code to " + (controller.maskedPhone !== "" ? "<b>" + controller.maskedPhone + "</b>" : "")
                }
                VGap { size: 32 }
                OtpBoxesInput {
                    id: code

                    anchors.horizontalCenter: parent.horizontalCenter
                    autofocus: true
                    enabled: !controller.verifying && !controller.resending
                    onChanged: controller.clearError()
                    onSubmitted: controller.verify(code.text)
                }
                VGap { size: 8; visible: error.visible }
                AppText {
                    id: error

                    objectName: "otp-error"
                    width: parent.width
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: ThemeContext.colors.error
                    text: controller.error
                }
                VGap { size: 32 }
                PrimaryButton {
                    objectName: "otp-submit"
                    width: parent.width
                    text: controller.verifying ? "Verifying…" : "Verify"
                    enabled: !controller.verifying && !controller.resending
                    onClicked: controller.verify(code.text)
                }
                VGap { size: 16 }
                HumanCheck {}
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter

                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "Didn't receive a code? "
                    }
                    AppTextButton {
                        objectName: "otp-resend"
                        anchors.verticalCenter: parent.verticalCenter
                        text: controller.resending ? "Sending…" : "Resend Code"
                        enabled: !controller.verifying && !controller.resending
                        onClicked: controller.resend()
                    }
                }
            }
        }
    }

    FloatingNotice { id: notice; objectName: "otp-notice" }
}
