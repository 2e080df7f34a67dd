import QtQuick
import QtQuick.Templates as T
import Kestrova

// One 48 px entry of an AppMenu: an optional icon, a gap and the label in
// `bodyMedium` on one line. A destructive entry is drawn in `error`.
T.MenuItem {
    id: root

    property string iconName
    property real iconSize: 24
    property real iconGap: 16
    property bool destructive: false

    readonly property real maxWidth: 280
    readonly property color labelColor: destructive ? ThemeContext.colors.error : ThemeContext.colors.onSurface

    implicitWidth: Math.min(maxWidth, Math.max(112, implicitContentWidth + leftPadding + rightPadding))
    implicitHeight: 48
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true

    // Space is the button's own key; Enter chooses the entry too.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Row {
        spacing: root.iconName !== "" ? root.iconGap : 0

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.iconName !== ""
            width: visible ? root.iconSize : 0
            name: root.iconName
            size: root.iconSize
            color: root.destructive ? ThemeContext.colors.error : ThemeContext.colors.onSurfaceVariant
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.maxWidth - root.leftPadding - root.rightPadding
                            - (root.iconName !== "" ? root.iconSize + root.iconGap : 0))
            role: "bodyMedium"
            text: root.text
            color: root.labelColor
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    background: Item {
        StateLayer {
            color: ThemeContext.colors.onSurface
            pressed: root.pressed
            hovered: root.highlighted
        }
    }
}
