import QtQuick
import Kestrova

// A studio's mark over one of its pictures: `picture` is drawn fitted whole
// and centred; once `pictureSize` is known, the studio's `logo` (or, without
// one or after it fails, its `name`) sits semi-transparent in the bottom-right
// corner of the area the picture covers, scaled with it, and lets every tap
// through. A logo reports its failure with a `failed` signal (as AuthImage
// does); the name then stays for the life of the overlay.
Item {
    id: root

    property Component picture: null
    property size pictureSize: Qt.size(0, 0)
    property string name
    property Component logo: null

    property bool logoBroken: false
    readonly property bool showsLogo: logo !== null && !logoBroken
    readonly property bool marked: placement.valid && (showsLogo || name !== "")

    function logoFailed() {
        // After the current frame, as the failure may arrive while the logo is being built.
        Qt.callLater(() => root.logoBroken = true)
    }

    Loader {
        objectName: "studio-mark-picture"
        anchors.fill: parent
        sourceComponent: root.picture
    }

    StudioMarkPlacement {
        id: placement
        box: Qt.size(root.width, root.height)
        pictureSize: root.pictureSize
    }

    Item {
        objectName: "studio-mark"
        visible: root.marked
        enabled: false
        opacity: 0.7
        x: placement.square.x
        y: placement.square.y
        width: placement.square.width
        height: placement.square.height

        Loader {
            objectName: "studio-mark-logo"
            active: root.marked && root.showsLogo
            anchors.fill: parent
            sourceComponent: root.logo
            onLoaded: {
                if (item.failed !== undefined && typeof item.failed.connect === "function")
                    item.failed.connect(root.logoFailed)
            }
        }
        // The name on one line, shrunk as a whole to fit a box a third of the square high.
        Item {
            objectName: "studio-mark-name"
            visible: root.marked && !root.showsLogo
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height / 3

            AppText {
                id: nameText
                readonly property real fit: implicitWidth > 0 && implicitHeight > 0
                    ? Math.min(parent.width / implicitWidth, parent.height / implicitHeight) : 1
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                transformOrigin: Item.BottomRight
                scale: fit
                role: "titleLarge"
                text: root.name
                color: "white"
                style: Text.Outline
                styleColor: ThemeContext.colors.scrim
            }
        }
    }
}
