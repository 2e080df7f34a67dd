import QtQuick
import Kestrova

// A count badge: nothing below 1, the number up to 99, "99+" from 100.
Rectangle {
    id: root

    property int count: 0
    readonly property string label: count < 1 ? "" : count > 99 ? "99+" : String(count)

    visible: count >= 1
    implicitWidth: count < 1 ? 0 : Math.max(16, text.implicitWidth + 8)
    implicitHeight: count < 1 ? 0 : text.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    radius: ThemeContext.tokens.radiusPill
    color: ThemeContext.status.badge

    AppText {
        id: text
        anchors.centerIn: parent
        role: "labelSmall"
        weight: 700
        tabular: true
        text: root.label
        color: ThemeContext.colors.onError
        horizontalAlignment: Text.AlignHCenter
    }
}
