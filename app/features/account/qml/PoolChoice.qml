import QtQuick
import QtQuick.Templates as T
import Kestrova

// One radio choice of what happens to the files on a NAS.
T.RadioButton {
    id: root

    implicitWidth: parent ? parent.width : 0
    implicitHeight: Math.max(ThemeContext.tokens.minTapTarget, label.implicitHeight + 8)

    indicator: Rectangle {
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: root.checked ? ThemeContext.colors.primary : ThemeContext.colors.onSurfaceVariant

        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            visible: root.checked
            color: ThemeContext.colors.primary
        }
    }
    contentItem: AppText {
        id: label

        leftPadding: 32
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: root.text
    }
}
