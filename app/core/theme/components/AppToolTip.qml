import QtQuick
import QtQuick.Templates as T
import Kestrova

// The tooltip of icon buttons: inverse surface with its text, after a short delay.
T.ToolTip {
    id: root

    delay: 500
    padding: 8
    topPadding: 4
    bottomPadding: 4
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: parent ? parent.height + 4 : 0
    implicitWidth: Math.min(320, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: AppText {
        role: "bodySmall"
        text: root.text
        color: ThemeContext.colors.onInverseSurface
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 4
        color: ThemeContext.colors.inverseSurface
    }
}
