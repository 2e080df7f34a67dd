import QtQuick
import Kestrova
import Kestrova.Features

// The body of the "Confirm your phone" modal: confirms the phone in the
// browser (or with a texted code) and closes the modal with true once done.
Column {
    id: root

    property var modal: null

    width: parent ? parent.width : 0

    PhoneReauthController {
        id: controller

        onConfirmed: if (root.modal) root.modal.finish(true)
    }

    AppText {
        width: parent.width
        wrapMode: Text.Wrap
        color: ThemeContext.colors.onSurfaceVariant
        text: controller.browserMode
              ? "To delete your account we need to confirm your phone. We will open a browser window so you can enter a code."
              : controller.codeSent ? "Enter the code from the text message."
                                    : "To delete your account we will text a code to the phone number on your account."
    }
    VGap { size: 8; visible: code.visible }
    OtpBoxesInput {
        id: code

        objectName: "reauth-code"
        visible: !controller.browserMode && controller.codeSent
        autofocus: visible
        enabled: !controller.busy
        onSubmitted: controller.confirmCode(code.text)
    }
    VGap { size: 8; visible: error.visible }
    AppText {
        id: error

        objectName: "reauth-error"
        width: parent.width
        visible: text !== ""
        wrapMode: Text.Wrap
        color: ThemeContext.colors.error
        text: controller.error
    }
    VGap { size: 24 }
    HumanCheck { visible: !controller.browserMode && !controller.codeSent }
    PrimaryButton {
        objectName: "reauth-browser"
        visible: controller.browserMode
        width: parent.width
        text: controller.busy ? "Waiting…" : "Continue in browser"
        enabled: !controller.busy
        onClicked: controller.continueInBrowser()
    }
    PrimaryButton {
        objectName: "reauth-send"
        visible: !controller.browserMode && !controller.codeSent
        width: parent.width
        text: controller.busy ? "Sending…" : "Send code"
        enabled: !controller.busy
        onClicked: controller.sendCode()
    }
    PrimaryButton {
        objectName: "reauth-confirm"
        visible: !controller.browserMode && controller.codeSent
        width: parent.width
        text: controller.busy ? "Checking…" : "Confirm code"
        enabled: !controller.busy
        onClicked: controller.confirmCode(code.text)
    }
}
