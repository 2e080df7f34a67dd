import QtQuick
import QtQuick.Templates as T
import Kestrova

// A vertically scrolling page that works from the keyboard as well as the
// pointer: Page Up, Page Down, Home, End and the Up and Down arrows scroll it
// (unless the focused control uses the key), a scroll bar shows where it is,
// and a control inside it that takes the focus (by Tab, say) is scrolled into
// view.
Flickable {
    id: root

    // One arrow press scrolls this far; a page press scrolls a view less this.
    property real keyStep: 40
    // Room left around a control that is scrolled into view.
    property real revealMargin: 24

    readonly property real minContentY: originY - topMargin
    readonly property real maxContentY: Math.max(minContentY, originY + contentHeight + bottomMargin - height)
    readonly property Item focusedItem: Window.activeFocusItem

    function scrollTo(y) {
        cancelFlick()
        contentY = Math.max(minContentY, Math.min(maxContentY, y))
    }

    // Scrolls the least that shows `item` whole (its top when it is taller
    // than the view); items outside the page are left alone.
    function reveal(item) {
        let inside = false
        for (let p = item; p && !inside; p = p.parent)
            inside = p === contentItem
        if (!inside)
            return
        const box = item.mapToItem(contentItem, 0, 0, item.width, item.height)
        let target = contentY
        if (box.y + box.height + revealMargin > target + height)
            target = box.y + box.height + revealMargin - height
        if (box.y - revealMargin < target)
            target = box.y - revealMargin
        if (target !== contentY)
            scrollTo(target)
    }

    onFocusedItemChanged: reveal(focusedItem)

    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        switch (event.key) {
        case Qt.Key_PageDown: scrollTo(contentY + height - keyStep); break
        case Qt.Key_PageUp: scrollTo(contentY - height + keyStep); break
        case Qt.Key_Home: scrollTo(minContentY); break
        case Qt.Key_End: scrollTo(maxContentY); break
        case Qt.Key_Down: scrollTo(contentY + keyStep); break
        case Qt.Key_Up: scrollTo(contentY - keyStep); break
        default: return
        }
        event.accepted = true
    }

    T.ScrollBar.vertical: AppScrollBar {
        objectName: "scroll-bar"
    }
}
