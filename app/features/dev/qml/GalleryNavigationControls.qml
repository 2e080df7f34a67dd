import QtQuick
import Kestrova

// The theme gallery's sections of device cards and navigation controls. Like
// the rest of the gallery, its controls do nothing: the cards show sample
// data, menu entries and drops have no effect.
Column {
    id: root

    // A titled section, as the gallery's own: title, 16 px, content, 32 px.
    component Section: Column {
        id: section
        property string title
        default property alias body: holder.data

        width: parent ? parent.width : 0

        AppText {
            role: "titleLarge"
            text: section.title
        }
        VGap { size: 16 }
        Column {
            id: holder
            width: parent.width
            spacing: 16
        }
        VGap { size: 32 }
    }

    Section {
        title: "Device cards"

        // Out to the page's edges, so that the cards' shadows are not cut.
        Flickable {
            objectName: "gallery-device-cards"
            x: -24
            width: parent.width + 48
            height: cards.height
            contentWidth: cards.width
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: cards
                spacing: 16
                leftPadding: 24
                rightPadding: 24
                topPadding: 16
                bottomPadding: 48

                DeviceCard {
                    objectName: "gallery-device-card-online"
                    cardData: ({
                        name: "Home NAS", online: true, method: "lan", ipText: "192.168.1.20",
                        usage: 0.62, usageText: "2.5 TB / 4.0 TB",
                        healthyDrives: 2, driveCount: 2, unknownDrives: 0,
                        drives: [
                            { label: "Disk 1", usage: 0.7, temperature: 41, usageText: "1.4 TB / 2.0 TB" },
                            { label: "Disk 2", usage: 0.55, temperature: 38, usageText: "1.1 TB / 2.0 TB" }
                        ],
                        needsAttention: false, appOnly: false, detailsKnown: true
                    })
                }
                DeviceCard {
                    objectName: "gallery-device-card-offline"
                    cardData: ({
                        name: "Office NAS", online: false, method: "wifi", lastSeen: "6h ago",
                        usage: 0, usageText: "— / —", healthyDrives: 0, driveCount: 0, unknownDrives: 0,
                        drives: [], needsAttention: false, appOnly: false, detailsKnown: false
                    })
                    retry: function () {}
                }
            }
        }

        Breadcrumbs {
            objectName: "gallery-breadcrumbs"
            crumbs: [
                { id: "home", label: "Home" },
                { id: "documents", label: "Documents" },
                { id: "projects", label: "Projects" },
                { id: "kestrova", label: "Kestrova" },
                { id: "design", label: "Design" }
            ]
        }

        ContextMenuRegion {
            objectName: "gallery-context-menu"
            longPress: true
            items: [
                ContextMenuItem { objectName: "gallery-context-rename"; label: "Rename"; icon: "edit" },
                ContextMenuItem { objectName: "gallery-context-delete"; label: "Delete"; icon: "delete"; destructive: true }
            ]

            AppCard {
                width: 320
                AppText { text: "Right-click or long-press me" }
            }
        }
    }

    Section {
        title: "Navigation"

        NasTabBar {
            objectName: "gallery-nas-tabs"
            width: parent.width
            entries: [
                { id: "home", label: "Home NAS", online: true },
                { id: "office", label: "Office NAS", online: false },
                { id: "cabin", label: "Cabin NAS", online: true }
            ]
            selectedId: "home"
        }

        FileDropRegion {
            objectName: "gallery-drop-region"

            SurfacePanel {
                width: Math.min(root.width, 480)
                title: "FileDropRegion"
                AppText {
                    role: "bodyMedium"
                    text: "Drag files from the desktop over this panel."
                    color: ThemeContext.colors.onSurfaceVariant
                }
            }
        }

        FixedHeightList {
            width: Math.min(parent.width, 480)
            lines: Array.from({ length: 12 }, (_, i) => "IMG_" + (1040 + i) + ".jpg")
            extra: "and 116 more"
        }

        NasOfflineCard {
            width: Math.min(parent.width, 480)
            name: "Office NAS"
        }
        NasOfflineServerCard {
            width: Math.min(parent.width, 480)
            name: "Cabin NAS"
            appOnly: true
        }
    }
}
