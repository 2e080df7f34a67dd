import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// A borderless surface box (corner radius 12, card shadow) that clips its
// content; with `title`, the title in titleSmall at weight 900 sits above it.
T.Pane {
    id: root

    property string title
    property real radius: ThemeContext.tokens.radiusLarge
    default property alias body: bodyHolder.data

    padding: 16
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    contentItem: ColumnLayout {
        spacing: 8
        clip: true

        AppText {
            visible: root.title !== ""
            role: "titleSmall"
            weight: 900
            text: root.title
        }
        Item {
            id: bodyHolder
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    background: Rectangle {
        radius: root.radius
        color: ThemeContext.colors.surface

        ShadowLayer {
                        shadows: ThemeContext.shadows.card
        }
    }
}
