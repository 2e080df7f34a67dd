import QtQuick
import Kestrova
import Kestrova.Features

// The phone number and its country code, and "Send code". A sent code opens
// the code screen; a refusal floats up through `failed`.
Column {
    id: root

    signal failed(string message)

    PhoneEntryController {
        id: controller

        onSent: AppRouter.push("/otp")
        onFailed: message => root.failed(message)
    }

    function sendCode() {
        if (!controller.busy)
            controller.send(countryCode.text, national.text)
    }

    AppText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Phone verification is required for all accounts."
    }
    VGap { size: 16 }
    Row {
        width: parent.width
        spacing: 8

        AppTextField {
            id: countryCode

            objectName: "country-code-field"
            width: 96
            label: "Code"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: controller.countryCode
            onTextChanged: controller.countryCode = text
            onSubmitted: national.field.forceActiveFocus()
        }
        AppTextField {
            id: national

            objectName: "phone-field"
            width: parent.width - countryCode.width - parent.spacing
            label: "Phone number"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            errorText: controller.numberError
            text: controller.national
            // The controller's answer comes back through the binding above.
            onChanged: text => {
                controller.editNational(text, field.cursorPosition)
                field.cursorPosition = controller.nationalCursor()
            }
            onSubmitted: root.sendCode()
        }
    }
    VGap { size: 16 }
    HumanCheck {}
    PrimaryButton {
        objectName: "phone-submit"
        width: parent.width
        text: controller.busy ? "Sending…" : "Send code"
        enabled: !controller.busy
        onClicked: root.sendCode()
    }
}
