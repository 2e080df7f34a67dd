import QtQuick
import Kestrova

// A drop target for files dragged from the desktop around its content: while
// files are over it the drop overlay covers it, and a drop emits `drop(files)`
// with the local files, each { path, size } (nothing of them is read here).
// Screens that must not take files do not use it; one that takes none for
// now (`accepts` false) keeps its content usable.
Item {
    id: root

    property bool accepts: true
    property bool dragging: false

    signal drop(var files)

    implicitWidth: childrenRect.x + childrenRect.width
    implicitHeight: childrenRect.y + childrenRect.height

    // Of no size of its own, so that the region keeps the size of its content.
    Item {
        z: 1

        Item {
            width: root.width
            height: root.height

            DropArea {
                anchors.fill: parent
                enabled: root.accepts
                keys: ["text/uri-list"]
                onEntered: root.dragging = true
                onExited: root.dragging = false
                onDropped: event => {
                    root.dragging = false
                    event.accept(Qt.CopyAction)
                    root.drop(DroppedFiles.describe(event.urls))
                }
            }

            DropOverlay {
                objectName: "drop-overlay"
                visible: root.dragging
            }
        }
    }
}
