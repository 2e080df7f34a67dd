import QtQuick
import Kestrova

// One NAS of the drives screen: its name, health and usage over its drives
// (expanded at first; the header folds them away), or the offline card.
Item {
    id: root

    required property var group
    property bool expanded: true

    signal openDrive(var drive)

    objectName: "nas-" + group.nasId
    implicitHeight: group.online ? card.implicitHeight : offline.implicitHeight

    component IconTile: Rectangle {
        property string icon
        property color foreground: ThemeContext.colors.primary
        width: 40
        height: 40
        radius: ThemeContext.tokens.radiusSmall
        color: ThemeContext.colors.primaryContainer

        AppIcon {
            anchors.centerIn: parent
            name: parent.icon
            size: 24
            color: parent.foreground
        }
    }

    NasOfflineServerCard {
        id: offline
        width: parent.width
        visible: !root.group.online
        name: root.group.name
    }

    AppCard {
        id: card
        width: parent.width
        visible: root.group.online

        Column {
            width: parent.width
            spacing: 12

            Item {
                objectName: "nas-header-" + root.group.nasId
                width: parent.width
                height: 48

                IconTile {
                    id: serverIcon
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "dns"
                }
                Column {
                    anchors.left: serverIcon.right
                    anchors.leftMargin: 12
                    anchors.right: arrow.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Row {
                        spacing: 12
                        AppText {
                            role: "titleMedium"
                            text: root.group.name
                        }
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            AppIcon {
                                name: "check_circle"
                                size: 16
                                color: ThemeContext.tones.success.foreground
                            }
                            AppText {
                                role: "labelMedium"
                                color: ThemeContext.tones.success.foreground
                                text: "System Healthy"
                            }
                        }
                    }
                    AppText {
                        role: "bodySmall"
                        color: ThemeContext.colors.onSurfaceVariant
                        text: "Online • " + Formats.formatBytes(root.group.usedBytes) + " / "
                              + Formats.formatBytes(root.group.totalBytes)
                    }
                }
                AppIcon {
                    id: arrow
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    rotation: root.expanded ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: ThemeContext.tokens.changeDuration } }
                }
                TapHandler {
                    onTapped: root.expanded = !root.expanded
                }
            }

            Column {
                objectName: "nas-drives-" + root.group.nasId
                width: parent.width
                visible: root.expanded
                spacing: 4

                Rectangle {
                    width: parent.width
                    height: 1
                    color: ThemeContext.colors.outlineVariant
                }
                Repeater {
                    model: root.group.drives
                    // One flat, tappable line; the hover fill shows it can be opened.
                    Item {
                        id: driveRow
                        required property var modelData
                        objectName: "drive-" + modelData.id
                        width: parent.width
                        height: 72

                        Rectangle {
                            anchors.fill: parent
                            radius: ThemeContext.tokens.radiusSmall
                            color: rowHover.hovered ? ThemeContext.appColors.hover : "transparent"
                        }
                        HoverHandler {
                            id: rowHover
                            cursorShape: Qt.PointingHandCursor
                        }
                        TapHandler {
                            onTapped: root.openDrive(driveRow.modelData)
                        }

                        IconTile {
                            id: driveIcon
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            icon: driveRow.modelData.isRemovable ? "usb" : "storage"
                        }
                        Column {
                            anchors.left: driveIcon.right
                            anchors.leftMargin: 12
                            anchors.right: chevron.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6

                            Row {
                                spacing: 8
                                AppText {
                                    role: "bodyLarge"
                                    text: driveRow.modelData.displayName
                                }
                                StatusChip {
                                    visible: driveRow.modelData.readOnly
                                    label: "Read-only"
                                    tone: "warning"
                                }
                            }
                            AppText {
                                role: "bodySmall"
                                color: ThemeContext.colors.onSurfaceVariant
                                text: Formats.formatBytes(driveRow.modelData.usedBytes) + " of "
                                      + Formats.formatBytes(driveRow.modelData.totalBytes) + " used"
                            }
                            AppProgressBar {
                                width: parent.width
                                value: driveRow.modelData.totalBytes < 1 ? 0
                                       : driveRow.modelData.usedBytes / driveRow.modelData.totalBytes
                            }
                        }
                        AppIcon {
                            id: chevron
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            color: ThemeContext.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
