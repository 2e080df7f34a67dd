import QtQuick
import Kestrova

// Gives its content a context menu of `items` (ContextMenuItem). The menu opens
// at the pointer on a right click, on a long press when `longPress` is set,
// and from the keyboard (the Menu key or Shift+F10) while the region or
// something inside it has focus. The region is as large as its content.
Item {
    id: root

    property list<ContextMenuItem> items
    property bool longPress: false
    // What a person sees of the menu: false while closed.
    readonly property bool menuOpen: menu.opened

    implicitWidth: childrenRect.x + childrenRect.width
    implicitHeight: childrenRect.y + childrenRect.height
    activeFocusOnTab: true

    function openAt(x, y, fromKeyboard) {
        const entries = []
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            entries.push({
                label: item.label,
                icon: item.icon,
                destructive: item.destructive,
                key: item.objectName,
                action: () => item.tap()
            })
        }
        menu.entries = entries
        if (fromKeyboard)
            menu.popupFromKeyboard(x, y)
        else
            menu.popup(x, y)
    }

    Keys.onPressed: event => {
        const shiftF10 = event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)
        if (event.key === Qt.Key_Menu || shiftF10) {
            event.accepted = true
            root.openAt(root.width / 2, root.height / 2, true)
        }
    }

    // Of no size of its own, so that the region keeps the size of its content.
    Item {
        z: 1

        Item {
            width: root.width
            height: root.height

            // Above the content, the handlers see every press first and leave
            // it to the content too, so both work over buttons.
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => root.openAt(eventPoint.position.x, eventPoint.position.y, false)
            }
            TapHandler {
                enabled: root.longPress
                acceptedButtons: Qt.LeftButton
                onLongPressed: root.openAt(point.position.x, point.position.y, false)
            }

            // The keyboard focus ring.
            Rectangle {
                anchors.fill: parent
                visible: root.activeFocus
                radius: ThemeContext.tokens.radiusLarge
                color: "transparent"
                border.width: 2
                border.color: ThemeContext.colors.primary
            }
        }
    }

    AppMenu {
        id: menu
        objectName: "context-menu"
    }
}
