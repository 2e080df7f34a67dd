import QtQuick
import QtQuick.Templates as T
import Kestrova

// The shared box of the offline cards: the colours of the NAS's status tone,
// corner radius 12, its content, and below it the explanation that a tap
// (or Enter or Space) folds out and back in.
T.AbstractButton {
    id: root

    property alias deviceId: offline.deviceId
    property alias appOnly: offline.appOnly
    property bool expanded: false
    default property alias content: holder.data

    readonly property NasOfflineStatus status: offline
    readonly property var toneColors: ThemeContext.tones[offline.tone]

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 16
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: offline.status
    Accessible.description: expanded ? offline.explanation : ""

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: expanded = !expanded

    NasOfflineStatus {
        id: offline
    }

    contentItem: Column {
        spacing: 12

        Item {
            id: holder
            width: parent.width
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
        AppText {
            objectName: "nas-offline-explanation"
            visible: root.expanded
            width: parent.width
            role: "bodyMedium"
            // Read again on every unfolding: the last direct attempt may have changed.
            text: root.expanded ? offline.explanation : ""
            color: ThemeContext.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    background: Rectangle {
        radius: ThemeContext.tokens.radiusLarge
        color: root.toneColors.background
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? ThemeContext.colors.primary : root.toneColors.border

        StateLayer {
            color: root.toneColors.foreground
            pressed: root.pressed
            hovered: root.hovered
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
