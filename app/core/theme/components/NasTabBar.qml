import QtQuick
import QtQuick.Templates as T
import Kestrova

// The strip of NAS tabs above the media library: one pill per entry
// ({ id, label, online }) with its online dot, the one of `selectedId` filled.
// Nothing shows with fewer than two entries. The strip scrolls sideways and
// follows mouse drags. Tab focuses it; the arrows move between the tabs, Enter
// or Space picks one. Picking a tab emits `select(id)`.
Item {
    id: root

    property var entries: []
    property string selectedId

    signal select(string id)

    visible: entries.length >= 2
    implicitWidth: visible ? strip.contentWidth + strip.leftMargin + strip.rightMargin : 0
    implicitHeight: visible ? 40 : 0

    function indexOf(id) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].id === id)
                return i
        }
        return -1
    }
    function showSelected() {
        strip.currentIndex = indexOf(selectedId)
    }
    onSelectedIdChanged: showSelected()
    onEntriesChanged: showSelected()
    Component.onCompleted: showSelected()

    component NasTab: T.AbstractButton {
        id: tab
        required property var modelData
        required property int index
        readonly property bool isSelected: modelData.id === root.selectedId
        readonly property bool keyboardCurrent: strip.activeFocus && ListView.isCurrentItem

        objectName: "nas-tab-" + modelData.id
        y: (ListView.view.height - height) / 2
        height: 32
        leftPadding: 14
        rightPadding: 14
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        implicitWidth: implicitContentWidth + leftPadding + rightPadding

        Accessible.role: Accessible.Button
        Accessible.name: modelData.label
        Accessible.selectable: true
        Accessible.selected: isSelected

        onClicked: {
            strip.currentIndex = index
            root.select(modelData.id)
        }

        contentItem: Row {
            spacing: 8

            StatusDot {
                anchors.verticalCenter: parent.verticalCenter
                online: tab.modelData.online === true
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                role: "labelLarge"
                text: tab.modelData.label
                color: tab.isSelected ? ThemeContext.colors.onPrimaryContainer : ThemeContext.colors.onSurfaceVariant
            }
        }

        background: Rectangle {
            radius: height / 2
            color: tab.isSelected ? ThemeContext.colors.primaryContainer : ThemeContext.colors.surfaceContainerHighest
            border.width: tab.keyboardCurrent ? 2 : 0
            border.color: ThemeContext.colors.primary

            StateLayer {
                color: ThemeContext.colors.onSurface
                pressed: tab.pressed
                hovered: tab.hovered
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    MouseDragScroll {
        anchors.fill: parent

        ListView {
            id: strip
            objectName: "nas-tab-strip"
            orientation: ListView.Horizontal
            spacing: 8
            leftMargin: 16
            rightMargin: 16
            model: root.entries
            delegate: NasTab {}
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false

            Keys.onReturnPressed: pickCurrent()
            Keys.onEnterPressed: pickCurrent()
            Keys.onSpacePressed: pickCurrent()

            function pickCurrent() {
                if (currentIndex >= 0)
                    root.select(root.entries[currentIndex].id)
            }
        }
    }
}
