import QtQuick
import QtQuick.Templates as T
import Kestrova

// The checkbox of rows: an 18 px box, filled `primary` with a tick while
// `checked`. It does not toggle itself: the row decides on `clicked`. It
// takes taps on at least 44 x 44 and, like the rows it sits in, no focus of
// its own unless told.
T.AbstractButton {
    id: root

    focusPolicy: Qt.NoFocus
    implicitWidth: 40
    implicitHeight: 40
    containmentMask: TapAreaMask {
        target: root
        minimumSize: ThemeContext.tokens.minTapTarget
    }
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 2
            color: root.checked ? ThemeContext.colors.primary : "transparent"
            border.width: root.checked ? 0 : 2
            border.color: ThemeContext.colors.onSurfaceVariant

            AppIcon {
                anchors.centerIn: parent
                visible: root.checked
                name: "check"
                size: 16
                color: ThemeContext.colors.onPrimary
            }
        }
    }
}
