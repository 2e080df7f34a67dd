import QtQuick
import QtQuick.Templates as T
import Kestrova

// The 120 px tile of an album, folder or collection: a `cover` picture (it
// darkens under the pointer) or a `coverIcon` glyph (its tile takes the hover
// fill), the caption, and `count` in a badge when above 0. A tap anywhere
// emits `tapped`.
T.AbstractButton {
    id: root

    property Component cover: null
    property string coverIcon
    property string title
    property int count: 0

    signal tapped()

    readonly property bool glyphCover: coverIcon !== ""
    readonly property real cornerRadius: 10

    objectName: "collection-tile"
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    implicitWidth: 120
    implicitHeight: 120
    Accessible.name: title

    onClicked: tapped()

    background: Rectangle {
        objectName: "collection-tile-fill"
        radius: root.cornerRadius
        color: root.glyphCover && root.hovered ? ThemeContext.appColors.hover : ThemeContext.colors.surfaceContainerHigh
        Behavior on color {
            ColorAnimation { duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
        }
    }

    contentItem: Item {
        AppIcon {
            visible: root.glyphCover
            anchors.centerIn: parent
            name: root.coverIcon
            size: 64
            color: ThemeContext.colors.primary
        }
        Loader {
            anchors.fill: parent
            active: !root.glyphCover
            sourceComponent: root.cover
            onLoaded: {
                if (item.topRadius !== undefined)
                    item.topRadius = root.cornerRadius
                if (item.bottomRadius !== undefined)
                    item.bottomRadius = root.cornerRadius
            }
        }
        Rectangle {
            objectName: "collection-tile-hover-scrim"
            visible: !root.glyphCover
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
        }
        AppBadge {
            objectName: "collection-tile-count"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            count: root.count
        }
    }

    FocusRing {
        visible: root.visualFocus
        baseRadius: root.cornerRadius
    }
}
