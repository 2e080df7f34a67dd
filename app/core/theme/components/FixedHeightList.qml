import QtQuick
import QtQuick.Templates as T
import Kestrova

// A bordered box 200 high listing `lines`, then `extra` when given (such as
// how many more were left out), one line each, scrolling with a scroll bar.
// With the keyboard focus the arrows scroll it.
Rectangle {
    id: root

    property var lines: []
    property string extra

    readonly property var rows: extra !== "" ? lines.concat([extra]) : lines

    implicitWidth: 320
    implicitHeight: 200
    radius: ThemeContext.tokens.radiusSmall
    color: "transparent"
    border.width: 1
    border.color: list.activeFocus ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant

    ListView {
        id: list
        objectName: "fixed-height-list-rows"
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        model: root.rows
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: true

        delegate: AppText {
            required property string modelData
            width: ListView.view.width
            height: 32
            leftPadding: 12
            rightPadding: 16
            role: "bodyMedium"
            text: modelData
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        T.ScrollBar.vertical: T.ScrollBar {
            objectName: "fixed-height-list-scroll-bar"
            policy: list.contentHeight > list.height ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: ThemeContext.colors.onSurfaceVariant
                opacity: 0.5
            }
        }
    }
}
