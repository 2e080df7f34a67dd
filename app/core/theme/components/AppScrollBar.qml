import QtQuick
import QtQuick.Templates as T
import Kestrova

// The scroll bar of a scrolling page: a rounded thumb that shows whenever the
// content does not fit, darker while the page moves or the pointer is on it.
// It can be dragged; it never takes the keyboard focus.
T.ScrollBar {
    id: root

    implicitWidth: 12
    implicitHeight: 12
    padding: 2
    minimumSize: 0.05
    hoverEnabled: true

    contentItem: Rectangle {
        objectName: "scroll-bar-thumb"
        implicitWidth: 8
        implicitHeight: 8
        radius: ThemeContext.tokens.radiusPill
        color: ThemeContext.colors.onSurfaceVariant
        visible: root.size < 1.0
        opacity: root.pressed ? 0.7 : root.active || root.hovered ? 0.55 : 0.35
        Behavior on opacity { NumberAnimation { duration: ThemeContext.tokens.pressDuration } }
    }
}
