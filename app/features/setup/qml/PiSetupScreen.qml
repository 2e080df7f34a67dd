import QtQuick
import Kestrova
import Kestrova.Features

// Setting up a Raspberry Pi NAS, on this screen only; its drives are samples.
Item {
    id: root

    property var route: null
    property var selectedDrives: []
    property string driveError

    objectName: "pi-setup-screen"

    function toggleDrive(drive) {
        const selected = selectedDrives.slice()
        const at = selected.indexOf(drive)
        if (at >= 0)
            selected.splice(at, 1)
        else
            selected.push(drive)
        selectedDrives = selected
        driveError = ""
    }

    function leave(step) {
        if (step === 0)
            return admin.validate()
        if (selectedDrives.length === 0) {
            driveError = "Select at least one drive"
            return false
        }
        return true
    }

    SetupWizard {
        anchors.fill: parent
        heading: "Set up your Pi NAS."
        doneHeading: "Pi Setup Complete"
        labels: ["Admin account", "Drives"]
        canLeave: step => root.leave(step)

        AdminAccountFields { id: admin }
        Column {
            width: parent ? parent.width : 0

            AppText { role: "titleMedium"; text: "Select drives to mount" }
            VGap { size: 8 }
            Repeater {
                model: ["sda1 — 931 GB", "sdb1 — 465 GB"]

                delegate: Row {
                    required property int index
                    required property string modelData

                    spacing: 8

                    AppCheckBox {
                        objectName: "drive-" + index
                        checked: root.selectedDrives.indexOf(index) >= 0
                        onClicked: root.toggleDrive(index)
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                    }
                }
            }
            AppText {
                objectName: "setup-drive-error"
                visible: text !== ""
                color: ThemeContext.colors.error
                text: root.driveError
            }
        }
    }
}
