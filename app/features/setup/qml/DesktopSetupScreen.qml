import QtQuick
import Kestrova
import Kestrova.Features

// Setting up a NAS that runs on a desktop computer, on this screen only.
Item {
    id: root

    property var route: null

    objectName: "desktop-setup-screen"

    SetupWizard {
        id: wizard

        anchors.fill: parent
        heading: "Set up your desktop NAS."
        doneHeading: "Desktop Setup Complete"
        labels: ["Admin account", "Storage", "Remote access"]
        canLeave: step => step === 0 ? admin.validate() : step === 1 ? storagePath.validate() : true

        AdminAccountFields { id: admin }
        AppTextField {
            id: storagePath

            objectName: "setup-storage-path"
            width: parent ? parent.width : 0
            labelAbove: true
            label: "Storage folder path"
            text: "KestrovaData"
            validator: value => FormRules.validateName(value)
            onSubmitted: wizard.next()
        }
        Row {
            width: parent ? parent.width : 0
            spacing: 12

            AppCheckBox {
                id: remote

                objectName: "setup-remote-toggle"
                onClicked: checked = !checked
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - remote.width - parent.spacing
                wrapMode: Text.Wrap
                text: "Enable remote access (Cloudflare Tunnel)"
            }
        }
    }
}
