import QtQuick
import QtQuick.Templates as T
import Kestrova

// A pop-up menu of `entries`, each { label, action } with the optional
// `icon`, `iconSize`, `iconGap`, `destructive` and `key` (the entry's object
// name). The chosen entry's action runs once the menu has closed; a dismissed
// menu runs nothing. Arrows move between entries, Enter or Space chooses one,
// Escape closes the menu.
T.Menu {
    id: root

    property var entries: []
    property var chosenAction: null
    // The keyboard focus goes back here when the menu closes.
    property Item focusBefore: null

    function choose(action) {
        chosenAction = action
        close()
    }

    // Opens the menu from the keyboard, with its first entry current so that
    // the arrows and Enter work at once.
    function popupFromKeyboard(x, y) {
        popup(x, y)
        currentIndex = 0
    }

    padding: 0
    topPadding: 8
    bottomPadding: 8
    margins: 8
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    onAboutToShow: focusBefore = parent ? parent.Window.activeFocusItem : null
    onClosed: {
        if (focusBefore)
            focusBefore.forceActiveFocus()
        focusBefore = null
        const action = chosenAction
        chosenAction = null
        if (action)
            action()
    }

    Instantiator {
        model: root.entries
        delegate: AppMenuItem {
            required property var modelData
            objectName: modelData.key || ""
            text: modelData.label
            iconName: modelData.icon || ""
            iconSize: modelData.iconSize || 24
            iconGap: modelData.iconGap !== undefined ? modelData.iconGap : 16
            destructive: modelData.destructive === true
            onTriggered: root.choose(modelData.action)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        // The widest entry's own width: the entries are laid out as wide as
        // the menu, so their current widths would keep the first menu's size.
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < root.count; ++i) {
                const entry = root.itemAt(i)
                if (entry)
                    widest = Math.max(widest, entry.implicitWidth)
            }
            return widest
        }
        model: root.contentModel
        interactive: Window.window ? contentHeight + root.topPadding + root.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: root.currentIndex
    }

    background: Rectangle {
        implicitWidth: 112
        radius: ThemeContext.tokens.radiusSmall
        color: ThemeContext.colors.surfaceContainerHigh
        border.width: 1
        border.color: ThemeContext.colors.outlineVariant

        ShadowLayer {
            shadows: ThemeContext.shadows.overlay
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ThemeContext.tokens.pressDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: ThemeContext.tokens.pressDuration }
    }
}
