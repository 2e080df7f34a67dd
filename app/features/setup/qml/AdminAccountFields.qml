import QtQuick
import Kestrova
import Kestrova.Features

// The administrator's name and e-mail address of a set-up wizard.
Column {
    id: root

    function validate() {
        const nameValid = name.validate()
        const emailValid = email.validate()
        return nameValid && emailValid
    }

    width: parent ? parent.width : 0
    spacing: 8

    AppTextField {
        id: name

        objectName: "setup-admin-name"
        width: parent.width
        label: "Admin name"
        validator: value => FormRules.validateName(value)
    }
    AppTextField {
        id: email

        objectName: "setup-admin-email"
        width: parent.width
        label: "Admin email"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        validator: value => FormRules.validateEmail(value)
    }
}
