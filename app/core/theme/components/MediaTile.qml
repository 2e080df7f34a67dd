import QtQuick
import QtQuick.Templates as T
import Kestrova

// The square tile of a photo or video: `thumbnail` over the whole tile, a
// scrim while the pointer is over it, the caption, the optional `typeBadge`
// glyph at the top right, the heart when `favourite` is true or false (not
// when undefined), and a 3 px primary ring while `selected`. With a
// `toggleFavourite` function the heart is a button (also from the keyboard);
// without, it is only a mark. The tile is one target for `tapped` and
// `longPressed`.
T.AbstractButton {
    id: root

    property Component thumbnail: null
    property string title
    property string typeBadge
    property bool selected: false
    property var favourite: undefined
    property var toggleFavourite: null

    signal tapped()
    signal longPressed()

    readonly property bool showsHeart: favourite === true || favourite === false
    readonly property real cornerRadius: 8

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    implicitWidth: 120
    implicitHeight: 120
    Accessible.name: title

    onClicked: tapped()
    onPressAndHold: longPressed()

    contentItem: Item {
        Loader {
            objectName: "media-tile-thumbnail"
            anchors.fill: parent
            sourceComponent: root.thumbnail
            // NAS pictures round their own corners: Qt Quick has no rounded clip.
            onLoaded: {
                if (item.topRadius !== undefined)
                    item.topRadius = root.cornerRadius
                if (item.bottomRadius !== undefined)
                    item.bottomRadius = root.cornerRadius
            }
        }
        Rectangle {
            objectName: "media-tile-hover-scrim"
            anchors.fill: parent
            radius: root.cornerRadius
            color: ThemeContext.appColors.hoverScrim
            opacity: root.hovered ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
            }
        }
        MediaTileCaption {
            radius: root.cornerRadius
            text: root.title
            rightInset: root.showsHeart ? 36 : 8
        }
        AppIcon {
            objectName: "media-tile-type-badge"
            visible: root.typeBadge !== ""
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            name: root.typeBadge
            size: 16
            color: "white"
        }
        Loader {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: root.showsHeart
            sourceComponent: root.toggleFavourite ? heartButton : heartMark
        }
    }

    Rectangle {
        objectName: "media-tile-selection-ring"
        visible: root.selected
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: 3
        border.color: ThemeContext.colors.primary
    }
    FocusRing {
        visible: root.visualFocus
        baseRadius: root.cornerRadius
    }

    component Heart: ScrimIcon {
        anchors.centerIn: parent
        icon: root.favourite ? "favorite" : "favorite_border"
        color: root.favourite ? ThemeContext.colors.error : "white"
    }

    Component {
        id: heartMark
        Item {
            objectName: "media-tile-favourite-mark"
            width: 44
            height: 44
            Heart {}
        }
    }

    Component {
        id: heartButton
        T.AbstractButton {
            id: favouriteButton
            objectName: "media-tile-favourite"
            width: 44
            height: 44
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: root.favourite ? "Remove from favourites" : "Add to favourites"
            onClicked: root.toggleFavourite()
            Keys.onReturnPressed: root.toggleFavourite()
            Keys.onEnterPressed: root.toggleFavourite()

            contentItem: Item {
                Heart {}
                Rectangle {
                    objectName: "media-tile-favourite-focus-ring"
                    visible: favouriteButton.visualFocus
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    radius: 14
                    color: "transparent"
                    border.width: 2
                    border.color: ThemeContext.colors.primary
                }
            }
        }
    }
}
