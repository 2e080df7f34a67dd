import QtQuick
import Kestrova

// The picture slot of a file row (`variant` "list": 40 x 40 with rounded
// corners) or tile ("grid": all the space it is given). Images and videos the
// NAS has a thumbnail of show it; an image whose thumbnail fails shows the
// whole file, and the type icon once that fails too; a video whose thumbnail
// fails, and everything else, shows the type icon. Items of encrypted folders
// never ask the NAS. The `kind` of picture and the type icon's look follow
// from the entry unless the caller gives them ready made.
Item {
    id: root

    property fileEntry entry
    property string variant: "list"
    property string nasId
    // "image", "video" or "icon".
    property string kind: FileControls.previewKind(entry)
    property string glyph: FileControls.kindGlyph(entry)
    property color kindColor: FileControls.kindColor(entry)
    property bool encrypted: entry.storageKind === "e2ee"
    // The grid variant's corners: those of the tile around it.
    property real topRadius: 0
    property real bottomRadius: 0

    readonly property bool isList: variant === "list"
    readonly property int thumbnailSize: isList ? 200 : 400
    readonly property real pictureTopRadius: isList ? 6 : topRadius
    readonly property real pictureBottomRadius: isList ? 6 : bottomRadius

    implicitWidth: 40
    implicitHeight: 40

    Loader {
        anchors.fill: parent
        sourceComponent: root.kind === "image" ? imagePreview : root.kind === "video" ? videoPreview : typeIcon
    }

    Component {
        id: typeIcon
        Item {
            FileTypeIcon {
                objectName: "file-preview-icon"
                anchors.centerIn: parent
                glyph: root.glyph
                kindColor: root.kindColor
                encrypted: root.encrypted
            }
        }
    }

    Component {
        id: videoPreview
        AuthImage {
            path: FileControls.thumbnailPath(root.entry.id, root.thumbnailSize)
            revision: root.entry.cacheRevision
            nasId: root.nasId
            topRadius: root.pictureTopRadius
            bottomRadius: root.pictureBottomRadius
            placeholder: Component {
                FileTypeIcon {
                    objectName: "file-preview-icon"
                    glyph: root.glyph
                    kindColor: root.kindColor
                    encrypted: root.encrypted
                }
            }
        }
    }

    // Thumbnail, then the whole file, then the type icon: one step per
    // failure, taken after the frame that showed it. The steps only go
    // forward while the entry keeps its id.
    Component {
        id: imagePreview
        Item {
            id: image

            property int phase: 0
            property string phaseEntryId

            Component.onCompleted: phaseEntryId = root.entry.id

            Connections {
                target: root
                function onEntryChanged() {
                    if (root.entry.id !== image.phaseEntryId) {
                        image.phaseEntryId = root.entry.id
                        nextPhase.stop()
                        image.phase = 0
                    }
                }
            }

            Timer {
                id: nextPhase
                interval: 0
                onTriggered: image.phase += 1
            }

            // Each step has an image of its own, so that each step's failure is its own.
            Component {
                id: thumbnailStep
                AuthImage {
                    objectName: "file-preview-image"
                    path: FileControls.thumbnailPath(root.entry.id, root.thumbnailSize)
                    revision: root.entry.cacheRevision
                    nasId: root.nasId
                    topRadius: root.pictureTopRadius
                    bottomRadius: root.pictureBottomRadius
                    placeholder: Component { Item {} }
                    onFailed: nextPhase.restart()
                }
            }
            Component {
                id: contentStep
                AuthImage {
                    objectName: "file-preview-image"
                    path: FileControls.contentPath(root.entry.id)
                    revision: root.entry.cacheRevision
                    nasId: root.nasId
                    topRadius: root.pictureTopRadius
                    bottomRadius: root.pictureBottomRadius
                    placeholder: Component { Item {} }
                    onFailed: nextPhase.restart()
                }
            }
            Loader {
                anchors.fill: parent
                sourceComponent: image.phase === 0 ? thumbnailStep : image.phase === 1 ? contentStep : null
            }

            FileTypeIcon {
                objectName: "file-preview-icon"
                anchors.centerIn: parent
                visible: image.phase >= 2
                glyph: root.glyph
                kindColor: root.kindColor
                encrypted: root.encrypted
            }
        }
    }
}
