import QtQuick
import Kestrova
import Kestrova.Features

// Reads the claim code on a NAS with the camera. On the desktop nothing
// answers the scanner, so the screen keeps its first line.
Rectangle {
    id: root

    property var route: null

    objectName: "qr-scan-screen"
    gradient: Gradient {
        GradientStop { position: 0; color: ThemeContext.gradients.canvas.top }
        GradientStop { position: 1; color: ThemeContext.gradients.canvas.bottom }
    }

    QrScanController { id: controller; objectName: "qr-scan-controller" }

    Component.onCompleted: Qt.callLater(controller.scan)

    Row {
        id: appBar
        x: 16
        y: 12
        spacing: 12

        RoundIconButton {
            objectName: "qr-scan-back"
            iconName: "arrow_back"
            tooltip: "Back"
            onClicked: controller.typeInstead()
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            role: "titleLarge"
            text: "Scan QR Code"
        }
    }

    AppCard {
        anchors.centerIn: parent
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
                text: controller.status
            }
            AppProgressBar {
                visible: controller.readiness >= 0
                width: parent.width
                value: Math.max(0, controller.readiness) / 100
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
                sourceComponent: controller.cameraAccessOff ? tryAgainSecondary : tryAgainPrimary
            }
            Loader {
                active: controller.typeInsteadShown
                visible: active
                width: parent.width
                sourceComponent: controller.typeInsteadPrimary ? typeInsteadPrimary : typeInsteadSecondary
            }
        }
    }

    Component {
        id: tryAgainPrimary
        PrimaryButton { objectName: "qr-scan-retry"; text: "Try again"; onClicked: controller.scan() }
    }
    Component {
        id: tryAgainSecondary
        SecondaryButton { objectName: "qr-scan-retry"; text: "Try again"; onClicked: controller.scan() }
    }
    Component {
        id: typeInsteadPrimary
        PrimaryButton { objectName: "qr-scan-type-instead"; text: "Type the code instead"; onClicked: controller.typeInstead() }
    }
    Component {
        id: typeInsteadSecondary
        SecondaryButton { objectName: "qr-scan-type-instead"; text: "Type the code instead"; onClicked: controller.typeInstead() }
    }
}
