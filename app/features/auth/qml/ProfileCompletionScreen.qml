import QtQuick
import Kestrova
import Kestrova.Features

// The names and e-mail address a new account still lacks.
Item {
    id: root

    property var route: null

    objectName: "profile-completion-screen"

    ProfileCompletionController {
        id: controller

        onFailed: message => notice.show(message, true)
    }

    function finish() {
        const fields = [firstName, lastName, email]
        const valid = fields.map(f => f.validate()).every(ok => ok)
        if (valid && !controller.busy)
            controller.finish(firstName.text, lastName.text, email.text)
    }

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Just a few details before you get started."

        Column {
            StepIndicator {
                width: parent.width
                compact: true
                count: 3
                current: 2
                labels: ["Sign in", "Phone", "Profile"]
            }
            VGap { size: 24 }
            AppText { role: "headlineSmall"; weight: Font.Bold; text: "Complete your profile" }
            VGap { size: 4 }
            AppText {
                color: ThemeContext.colors.onSurfaceVariant
                text: "Tell us who you are to finish setup."
            }
            VGap { size: 24 }
            AppCard {
                width: parent.width
                padding: 24

                Column {
                    width: parent.width
                    spacing: 16

                    AppTextField {
                        id: firstName

                        objectName: "profile-first-name"
                        width: parent.width
                        labelAbove: true
                        label: "First Name"
                        hint: "e.g. Jane"
                        text: controller.initialFirstName
                        validator: value => FormRules.validateName(value)
                        onSubmitted: lastName.field.forceActiveFocus()
                    }
                    AppTextField {
                        id: lastName

                        objectName: "profile-last-name"
                        width: parent.width
                        labelAbove: true
                        label: "Last Name"
                        hint: "e.g. Doe"
                        text: controller.initialLastName
                        validator: value => FormRules.validateName(value)
                        onSubmitted: email.field.forceActiveFocus()
                    }
                    AppTextField {
                        id: email

                        readonly property bool looksValid: text.trim() !== "" && FormRules.validateEmail(text) === ""

                        objectName: "profile-email"
                        width: parent.width
                        labelAbove: true
                        label: "Email Address"
                        hint: "jane.doe@example.com"
                        inputMethodHints: Qt.ImhEmailCharactersOnly
                        text: controller.initialEmail
                        validator: value => FormRules.validateEmail(value)
                        suffix: email.looksValid ? validMark : null
                        onSubmitted: root.finish()
                    }
                }
            }
            VGap { size: 24 }
            PrimaryButton {
                objectName: "profile-submit"
                width: parent.width
                text: "Finish"
                iconName: "arrow_forward"
                loading: controller.busy
                enabled: !controller.busy
                onClicked: root.finish()
            }
            VGap { size: 16 }
            DeleteAccountLink { width: parent.width }
        }
    }

    Component {
        id: validMark

        AppIcon {
            objectName: "profile-email-valid"
            name: "check_circle"
            size: 20
            color: ThemeContext.colors.primary
        }
    }

    FloatingNotice { id: notice; objectName: "profile-notice" }
}
