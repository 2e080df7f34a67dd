import QtQuick
import Kestrova
import Kestrova.Features

// Reads the claim QR code of a NAS with the camera. Closes with what it read,
// or without a result on back or "Type the code instead".
Item {
    id: root

    property var route: null
    readonly property int appBarHeight: 64

    objectName: "qr-scan-screen"

    QrScanScreenController {
        id: controller
        objectName: "qr-scan-controller"
    }

    Keys.onBackPressed: (event) => { event.accepted = true; controller.close() }

    // The page canvas runs behind the app bar too.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: ThemeContext.gradients.canvas.top }
            GradientStop { position: 1; color: ThemeContext.gradients.canvas.bottom }
        }
    }

    Item {
        objectName: "qr-scan-app-bar"
        width: parent.width
        height: root.appBarHeight

        RoundIconButton {
            id: back
            objectName: "qr-scan-back"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            tooltip: "Back"
            onClicked: controller.close()
        }
        AppText {
            anchors.left: back.right
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            role: "titleLarge"
            text: "Scan QR Code"
        }
    }

    AppCard {
        objectName: "qr-scan-card"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.appBarHeight / 2
        width: Math.min(420, root.width - 48)
        padding: 24

        Column {
            width: parent.width
            spacing: 16

            AppText {
                objectName: "qr-scan-status"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                role: "bodyLarge"
                text: controller.status
            }
            AppProgressBar {
                objectName: "qr-scan-progress"
                visible: controller.preparing
                width: parent.width
                tone: "neutral"
                value: controller.readiness
            }
            PrimaryButton {
                objectName: "qr-scan-camera-access"
                visible: controller.cameraAccessOff
                width: parent.width
                text: "Turn on camera access"
                onClicked: controller.openSettings()
            }
            Loader {
                active: controller.tryAgainShown
                visible: active
                width: parent.width
                sourceComponent: controller.tryAgainPrimary ? primaryTryAgain : secondaryTryAgain
            }
            Loader {
                active: controller.typeCodeShown
                visible: active
                width: parent.width
                sourceComponent: controller.typeCodePrimary ? primaryTypeCode : secondaryTypeCode
            }
        }
    }

    Component {
        id: primaryTryAgain
        PrimaryButton {
            objectName: "qr-scan-try-again"
            text: "Try again"
            onClicked: controller.scan()
        }
    }
    Component {
        id: secondaryTryAgain
        SecondaryButton {
            objectName: "qr-scan-try-again"
            text: "Try again"
            onClicked: controller.scan()
        }
    }
    Component {
        id: primaryTypeCode
        PrimaryButton {
            objectName: "qr-scan-type-code"
            text: "Type the code instead"
            onClicked: controller.close()
        }
    }
    Component {
        id: secondaryTypeCode
        SecondaryButton {
            objectName: "qr-scan-type-code"
            text: "Type the code instead"
            onClicked: controller.close()
        }
    }
}
