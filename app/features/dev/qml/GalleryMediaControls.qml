import QtQuick
import Kestrova
import Kestrova.Features

// The theme gallery's sections of the media controls: tiles, the section
// bar, the pager and the players. The pictures are painted samples in the
// theme's colours (there is no NAS here); tapping selects, the heart toggles,
// and nothing else happens.
Column {
    id: root

    objectName: "gallery-media-controls"

    property string selectedTile: "IMG_0042"
    property bool favourite: true
    property int mediaSection: 0
    property bool playing: true

    // A stand-in picture in the theme's own colours; tiles round its corners
    // as they do a NAS picture's.
    component SamplePicture: Rectangle {
        property real topRadius: 0
        property real bottomRadius: 0
        radius: topRadius
        gradient: Gradient {
            GradientStop { position: 0; color: ThemeContext.charts.series[0] }
            GradientStop { position: 1; color: ThemeContext.charts.series[2] }
        }
    }

    GallerySection {
        title: "Media tiles"

        Flow {
            width: parent.width
            spacing: 16

            MediaTile {
                objectName: "gallery-media-tile"
                title: "IMG_0042"
                typeBadge: "play_circle"
                thumbnail: Component { SamplePicture {} }
                selected: root.selectedTile === title
                onTapped: root.selectedTile = title
            }
            MediaTile {
                objectName: "gallery-media-tile-favourite"
                title: "Lake at dawn"
                thumbnail: Component { SamplePicture {} }
                favourite: root.favourite
                toggleFavourite: () => root.favourite = !root.favourite
                selected: root.selectedTile === title
                onTapped: root.selectedTile = title
            }
            MediaTile {
                title: "Morning walk with a long name"
                thumbnail: Component { SamplePicture {} }
                favourite: false
                selected: root.selectedTile === title
                onTapped: root.selectedTile = title
            }
        }
        MediaDateHeader {
            objectName: "gallery-media-date-header"
            label: "June 2026"
        }
        MediaCollectionRow {
            objectName: "gallery-collection-row"
            width: parent.width
            tiles: [
                CollectionTile { coverIcon: "favorite"; title: "Favourites"; count: 150 },
                CollectionTile {
                    cover: Component { SamplePicture {} }
                    title: "Holiday 2026"
                    count: 42
                },
                CollectionTile { coverIcon: "folder"; title: "Scans"; count: 0 },
                CollectionTile { coverIcon: "video_library"; title: "Videos"; count: 7 }
            ]
        }
        MediaCollectionRow {
            width: parent.width
            loading: true
        }
        MediaSectionBar {
            objectName: "gallery-media-section-bar"
            width: Math.min(parent.width, 420)
            sections: MediaSections.entries()
            selected: root.mediaSection
            onSelectedSection: value => root.mediaSection = value
        }
    }

    GallerySection {
        title: "Media viewer"

        Item {
            width: Math.min(parent.width, 480)
            height: 270

            MediaPager {
                id: pager
                objectName: "gallery-media-pager"
                anchors.fill: parent
                itemCount: 3
                keyOf: index => "sample-" + index
                canZoom: index => index !== 2
                pageDelegate: Component {
                    SamplePicture {
                        property int index
                        AppIcon {
                            anchors.centerIn: parent
                            name: parent.index === 2 ? "play_circle" : "photo"
                            size: 48
                            color: "white"
                        }
                    }
                }
            }
            PageCounterPill {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                current: pager.currentIndex + 1
                total: pager.itemCount
            }
        }
        StudioMarkOverlay {
            objectName: "gallery-studio-mark"
            width: Math.min(parent.width, 480)
            height: 270
            pictureSize: Qt.size(4000, 3000)
            name: "Lumen Studio"
            picture: Component {
                Item {
                    SamplePicture {
                        anchors.centerIn: parent
                        height: parent.height
                        width: height * 4 / 3
                    }
                }
            }
        }
    }

    GallerySection {
        title: "Players and PDF pages"

        NowPlayingBar {
            objectName: "gallery-now-playing"
            width: Math.min(parent.width, 480)
            title: "Morning song.mp3"
            playing: root.playing
            toggle: () => root.playing = !root.playing
            stop: () => {}
            open: () => {}
        }
        Row {
            spacing: 8
            PlayerActionButton { iconName: "skip_previous"; tooltip: "Previous"; callback: () => {} }
            PlayerActionButton { iconName: "skip_next"; tooltip: "Next" }
        }
        Flow {
            width: parent.width
            spacing: 16

            PdfPageFrame {
                width: 180
                aspectRatio: 1 / Math.SQRT2
            }
            PdfPageFrame {
                objectName: "gallery-pdf-failed"
                width: 180
                aspectRatio: 1 / Math.SQRT2
                failed: true
                retry: () => {}
            }
            BrokenImagePlaceholder {
                width: 180
                height: 120
            }
        }
    }
}
