import QtQuick
import Kestrova
import Kestrova.Features

// Finds the NASes on the network and lets the user pick one. Scans once when
// it opens and again on request.
Item {
    id: root

    property var route: null

    objectName: "discovery-screen"

    DiscoveryScreenController { id: controller }

    Component.onCompleted: Qt.callLater(controller.performScan)

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Locate and claim your NAS device on the network."

        Column {
            width: parent ? parent.width : 0
            spacing: 16

            RoundIconButton {
                objectName: "discovery-back"
                visible: controller.backShown
                iconName: "arrow_back"
                tooltip: "Back"
                onClicked: controller.back()
            }
            StepIndicator {
                width: parent.width
                compact: true
                count: 2
                current: 0
            }
            Item {
                width: parent.width
                height: Math.max(heading.implicitHeight, badge.height)

                Column {
                    id: heading
                    anchors.left: parent.left
                    anchors.right: badge.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    AppText { role: "headlineSmall"; weight: Font.Bold; text: "Find your NAS" }
                    AppText {
                        visible: controller.scanning
                        role: "bodyMedium"
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "Scanning your local network…"
                    }
                }
                Item {
                    id: badge
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 44

                    // A ring that swells and fades while the scan runs.
                    Rectangle {
                        id: pulseRing

                        property real phase: 0

                        anchors.centerIn: parent
                        visible: controller.scanning
                        width: 44 + 2 * border.width
                        height: width
                        radius: width / 2
                        color: "transparent"
                        border.color: ThemeContext.colors.primary
                        border.width: 2 + 3 * phase
                        opacity: 0.25 * (1 - phase)

                        SequentialAnimation on phase {
                            running: controller.scanning
                            loops: Animation.Infinite
                            NumberAnimation { from: 0; to: 1; duration: 1000 }
                            NumberAnimation { from: 1; to: 0; duration: 1000 }
                        }
                    }
                    IconAvatar {
                        anchors.fill: parent
                        size: 44
                        icon: "radar"
                    }
                }
            }
            StatusBanner {
                objectName: "discovery-local-backend"
                visible: controller.desktop && !controller.scanning
                width: parent.width
                tone: "neutral"
                iconTone: controller.localBackendRunning ? "success" : "warning"
                icon: controller.localBackendRunning ? "check_circle" : "error"
                message: controller.localBackendRunning ? "Kestrova backend is running on this computer"
                                                        : "Kestrova backend not detected on this computer"
            }
            Column {
                visible: controller.scanning
                width: parent.width
                spacing: 12

                Repeater {
                    model: 3
                    Skeleton { width: parent.width; shape: "tile" }
                }
            }
            AppCard {
                visible: !controller.scanning && controller.devices.length === 0
                width: parent.width
                padding: 24

                Column {
                    width: parent.width
                    spacing: 16

                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "No NAS devices found."
                    }
                    PrimaryButton {
                        objectName: "discovery-scan"
                        width: parent.width
                        text: "Scan network"
                        onClicked: controller.performScan()
                    }
                }
            }
            Column {
                visible: !controller.scanning && controller.devices.length > 0
                width: parent.width
                spacing: 12

                StatusBanner {
                    objectName: "discovery-scan-complete"
                    width: parent.width
                    tone: "success"
                    icon: "check_circle"
                    message: "Network scan complete"
                    trailing: AppText {
                        objectName: "discovery-found-count"
                        role: "labelLarge"
                        weight: Font.Bold
                        color: ThemeContext.tones.success.foreground
                        text: controller.devices.length + " found"
                    }
                }
                Repeater {
                    model: controller.devices
                    DiscoveryDeviceCard {
                        required property var modelData
                        device: modelData
                        onChosen: controller.selectAndConnect(modelData.id)
                    }
                }
                SecondaryButton {
                    objectName: "discovery-rescan"
                    width: parent.width
                    iconName: "refresh"
                    text: "Scan again"
                    onClicked: controller.performScan()
                }
            }
            AppTextButton {
                objectName: "discovery-delete-account"
                visible: controller.deleteAccountShown
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Delete account"
                onClicked: controller.deleteAccount()
            }
        }
    }
}
