import QtQuick
import Kestrova

// One NAS found by a scan. A NAS that can be claimed (unclaimed and online)
// has a primary border and a claim button; any other card opens as a whole.
// An offline NAS is dimmed and still opens.
AppCard {
    id: root

    property var device: ({})
    signal chosen()

    readonly property bool claimable: device.claimable === true

    objectName: claimable ? "device-" + device.id + "-card" : "device-" + device.id + "-row"
    width: parent ? parent.width : implicitWidth
    padding: 16
    tappable: !claimable
    opacity: device.online === true ? 1 : 0.5
    borderWidth: claimable ? 1.5 : 1
    borderColor: claimable ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant
    onTapped: root.chosen()

    Column {
        width: parent.width
        spacing: 12

        Row {
            width: parent.width
            spacing: 12

            IconAvatar {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                rounded: true
                size: 44
                icon: root.device.pi === true ? "dns" : "computer"
                color: root.claimable ? ThemeContext.colors.primary : ThemeContext.colors.onSurfaceVariant
            }
            Column {
                width: parent.width - avatar.width - chevron.width - 2 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Row {
                    width: parent.width
                    spacing: 8

                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - chips.width - parent.spacing)
                        role: "titleMedium"
                        text: root.device.name || ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Row {
                        id: chips
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        StatusChip {
                            label: root.device.claimed === true ? "Claimed" : "Unclaimed"
                            tone: root.device.claimed === true ? "success" : "neutral"
                        }
                        StatusChip {
                            visible: root.device.online !== true
                            label: "Offline"
                            tone: "danger"
                        }
                    }
                }
                AppText {
                    role: "bodySmall"
                    color: ThemeContext.colors.onSurfaceVariant
                    text: root.device.ip || ""
                }
                AppText {
                    objectName: "device-" + root.device.id + "-claimed-by"
                    visible: text !== ""
                    width: parent.width
                    role: "bodySmall"
                    color: ThemeContext.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                    text: root.device.claimedBy || ""
                }
                AppText {
                    objectName: "device-" + root.device.id + "-device-id"
                    visible: (root.device.claimedBy || "") !== ""
                    width: parent.width
                    role: "bodySmall"
                    color: ThemeContext.colors.onSurfaceVariant
                    elide: Text.ElideRight
                    text: "Device ID: " + (root.device.id || "")
                }
            }
            AppIcon {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.claimable
                width: visible ? size : 0
                name: "chevron_right"
                color: ThemeContext.colors.onSurfaceVariant
            }
        }
        PrimaryButton {
            objectName: "device-" + root.device.id + "-claim"
            visible: root.claimable
            width: parent.width
            text: "Claim this device"
            onClicked: root.chosen()
        }
    }
}
