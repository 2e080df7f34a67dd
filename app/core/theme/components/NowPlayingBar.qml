import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// The mini player at the bottom of the screen while a song plays: the title
// (a tap on it calls `open`), play or pause (`toggle`) and stop (`stop`).
// Actions left null do nothing.
Rectangle {
    id: root

    property string title
    property bool playing: false
    property var open: null
    property var toggle: null
    property var stop: null

    objectName: "now-playing-bar"
    implicitWidth: 360
    implicitHeight: 56
    // The colour scheme has no surfaceContainer role: the bar takes the surface.
    color: ThemeContext.colors.surface
    Behavior on color {
        ColorAnimation { duration: ThemeContext.tokens.changeDuration }
    }

    Rectangle {
        width: parent.width
        height: 1
        color: ThemeContext.colors.outlineVariant
        Behavior on color {
            ColorAnimation { duration: ThemeContext.tokens.changeDuration }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 8
        spacing: 0

        T.AbstractButton {
            id: body
            objectName: "now-playing-open"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            leftPadding: 16
            rightPadding: 8
            Accessible.name: root.title
            onClicked: if (root.open) root.open()

            background: StateLayer {
                color: ThemeContext.colors.onSurface
                pressed: body.pressed
                hovered: body.hovered
                focused: body.visualFocus
            }
            contentItem: RowLayout {
                spacing: 8

                AppIcon {
                    name: "music_note"
                    size: 24
                    color: ThemeContext.colors.primary
                }
                AppText {
                    objectName: "now-playing-title"
                    Layout.fillWidth: true
                    role: "bodyMedium"
                    text: root.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        PlayerActionButton {
            objectName: "now-playing-toggle"
            iconName: root.playing ? "pause" : "play_arrow"
            tooltip: root.playing ? "Pause" : "Play"
            callback: root.toggle
        }
        PlayerActionButton {
            objectName: "now-playing-stop"
            iconName: "stop"
            tooltip: "Stop"
            callback: root.stop
        }
    }
}
