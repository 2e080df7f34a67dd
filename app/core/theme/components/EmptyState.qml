import QtQuick
import Kestrova

// Fills a place that has no content yet: icon, title, then the optional
// message, coming-soon chip and action, each after its own gap.
Item {
    id: root

    property string icon
    property string title
    property string message
    property Component action: null
    property bool comingSoon: false

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    Column {
        id: column
        anchors.centerIn: parent
        // As wide as its widest line, wrapping only when the place is narrower.
        width: Math.max(0, Math.min(root.width - 64,
                                    Math.max(64, titleText.implicitWidth, messageText.implicitWidth,
                                             soonChip.implicitWidth, actionLoader.implicitWidth)))
        spacing: 0

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 64
            color: ThemeContext.colors.onSurfaceVariant
        }
        VGap { size: 16 }
        AppText {
            id: titleText
            objectName: "empty-state-title"
            width: parent.width
            role: "titleMedium"
            text: root.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        VGap { size: 4; visible: root.message !== "" }
        AppText {
            id: messageText
            objectName: "empty-state-message"
            visible: root.message !== ""
            width: parent.width
            role: "bodyMedium"
            text: root.message
            color: ThemeContext.colors.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        VGap { size: 16; visible: root.comingSoon }
        Rectangle {
            id: soonChip
            objectName: "empty-state-coming-soon"
            visible: root.comingSoon
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: soon.implicitWidth + 32
            implicitHeight: soon.implicitHeight + 8
            radius: ThemeContext.tokens.radiusPill
            color: "transparent"
            border.width: 1
            border.color: ThemeContext.colors.outline

            AppText {
                id: soon
                anchors.centerIn: parent
                role: "labelMedium"
                text: "Coming soon"
                color: ThemeContext.colors.onSurfaceVariant
            }
        }
        VGap { size: 24; visible: root.action !== null }
        Loader {
            id: actionLoader
            objectName: "empty-state-action"
            anchors.horizontalCenter: parent.horizontalCenter
            active: root.action !== null
            visible: active
            sourceComponent: root.action
        }
    }
}
