import QtQuick
import Kestrova
import Kestrova.Features

// The theme gallery's sections of the file and drive controls. There is no
// NAS here: the sample entries have no thumbnails and the authenticated
// images no path, so every picture shows its fallback and nothing goes out on
// the network. Tapping a tile or row selects it, and nothing else happens.
Column {
    id: root

    objectName: "gallery-file-controls"

    property string selectedFile: "Photos"

    component Labelled: Column {
        id: labelled
        property string label
        default property alias body: holder.data
        spacing: 4

        Item {
            id: holder
            width: childrenRect.width
            height: childrenRect.height
        }
        AppText {
            role: "labelSmall"
            text: labelled.label
        }
    }

    // The box a preview fills, outlined so that its bounds show.
    component Frame: Rectangle {
        default property alias body: inner.data
        width: 96
        height: 96
        radius: ThemeContext.tokens.radiusLarge
        color: ThemeContext.colors.surface
        border.width: 1
        border.color: ThemeContext.colors.outlineVariant

        Item {
            id: inner
            anchors.fill: parent
        }
    }

    component SampleGridTile: FileGridTile {
        width: 120
        height: 140
        selected: root.selectedFile === entry.name
        onTapped: root.selectedFile = entry.name
    }

    GallerySection {
        title: "File type icons"

        Flow {
            width: parent.width
            spacing: 16
            Repeater {
                model: ["Photos", "Quarterly report.pdf", "Lake at dawn.jpg", "Holiday.mp4", "Morning song.mp3",
                        "settings.json", "backup.tar.gz", "Passport scan.jpg"]
                Labelled {
                    required property string modelData
                    label: modelData
                    FileTypeIcon { entry: GalleryFileSamples.entry(modelData) }
                }
            }
        }
    }

    GallerySection {
        title: "File previews"

        Flow {
            width: parent.width
            spacing: 16
            Labelled {
                label: "AuthImage, failed"
                Frame { AuthImage { anchors.fill: parent } }
            }
            Labelled {
                label: "With a placeholder"
                Frame {
                    AuthImage {
                        anchors.fill: parent
                        placeholder: Component {
                            AppIcon { name: "broken_image"; color: ThemeContext.colors.onSurfaceVariant }
                        }
                    }
                }
            }
            Labelled {
                label: "List preview"
                Frame {
                    FileEntryPreview {
                        anchors.centerIn: parent
                        entry: GalleryFileSamples.entry("Lake at dawn.jpg")
                        variant: "list"
                    }
                }
            }
            Labelled {
                label: "Grid preview"
                Frame {
                    FileEntryPreview {
                        anchors.fill: parent
                        entry: GalleryFileSamples.entry("Holiday.mp4")
                        variant: "grid"
                    }
                }
            }
        }
    }

    GallerySection {
        title: "File tiles and rows"

        Flow {
            width: parent.width
            spacing: 16
            SampleGridTile { objectName: "gallery-grid-tile"; entry: GalleryFileSamples.entry("Photos") }
            SampleGridTile { objectName: "gallery-grid-lake"; entry: GalleryFileSamples.entry("Lake at dawn.jpg") }
            SampleGridTile {
                objectName: "gallery-grid-sealed"
                entry: GalleryFileSamples.entry("Passport scan.jpg")
                PinAffordance { objectName: "gallery-pin" }
            }
            FileChipTile { objectName: "gallery-chip"; entry: GalleryFileSamples.entry("Quarterly report.pdf") }
            FileChipTile { entry: GalleryFileSamples.entry("Photos") }
        }
        Column {
            width: Math.min(parent.width, 640)

            FileTile {
                objectName: "gallery-file-tile"
                width: parent.width
                entry: GalleryFileSamples.entry("Quarterly report.pdf")
                trailing: Component { DownloadedTick {} }
            }
            Repeater {
                model: ["Photos", "Morning song.mp3", "Passport scan.jpg"]
                FileTile {
                    required property string modelData
                    width: parent.width
                    entry: GalleryFileSamples.entry(modelData)
                    selectionMode: true
                    selected: root.selectedFile === modelData
                    onTapped: root.selectedFile = modelData
                }
            }
        }
    }

    GallerySection {
        title: "Drives"

        Rectangle {
            width: Math.min(parent.width, 480)
            height: drives.height + 32
            radius: ThemeContext.tokens.radiusLarge
            // Drive rows stand on the coloured device cards; a dark card in both themes stands in for them.
            color: ThemeContext.colors.scrim

            Column {
                id: drives
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 4

                AppText {
                    role: "labelMedium"
                    color: ThemeContext.status.onHero
                    text: Formats.drivesHealthyLabel(2, 3, 1)
                }
                Repeater {
                    model: [
                        { name: "Drive A", usage: 0.42, detail: "420 GB / 1 TB", temperature: 38 },
                        { name: "Drive B", usage: 0.81, detail: "1.6 TB / 2 TB", temperature: 47.6 },
                        { name: "Backup drive", usage: 0.97, detail: "3.9 TB / 4 TB", temperature: 58.5 }
                    ]
                    DriveRow {
                        required property var modelData
                        width: parent.width
                        name: modelData.name
                        usage: modelData.usage
                        detail: modelData.detail
                        temperature: modelData.temperature
                        color: ThemeContext.status.onHero
                        detailColor: ThemeContext.status.onHeroMuted
                        trackColor: Qt.rgba(color.r, color.g, color.b, 0.2)
                    }
                }
            }
        }
    }
}
