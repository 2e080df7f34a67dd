import QtQuick
import Kestrova

// The frame of one rendered PDF page, always of the page's `aspectRatio`
// (width / height) within the width it is given: the failure panel with
// "Try again" when `failed`, a loading skeleton until `source` (the drawn
// page) is set, then the page stretched to fill the frame.
Rectangle {
    id: root

    property real aspectRatio: 1 / Math.SQRT2
    property url source
    property bool failed: false
    property var retry: null

    objectName: "pdf-page-frame"
    implicitWidth: 300
    implicitHeight: aspectRatio > 0 ? width / aspectRatio : 0
    height: implicitHeight
    radius: 6
    color: ThemeContext.colors.surface

    ShadowLayer {
        shadows: ThemeContext.shadows.raised
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.failed ? failure : root.source.toString() === "" ? loading : page
    }

    Component {
        id: failure
        EmptyState {
            objectName: "pdf-page-failed"
            icon: "warning_amber"
            title: "This page could not be drawn"
            action: Component {
                SecondaryButton {
                    objectName: "pdf-page-retry"
                    text: "Try again"
                    onClicked: if (root.retry) root.retry()
                }
            }
        }
    }
    Component {
        id: loading
        Item {
            Skeleton {
                objectName: "pdf-page-loading"
                anchors.centerIn: parent
                width: parent.width - 32
                shape: "tile"
            }
        }
    }
    Component {
        id: page
        // The corners of a drawn page are square under the 6 px frame radius: too small to show.
        Image {
            objectName: "pdf-page-image"
            source: root.source
            fillMode: Image.Stretch
            asynchronous: true
        }
    }
}
