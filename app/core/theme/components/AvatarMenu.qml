import QtQuick
import QtQuick.Templates as T
import Kestrova

// An avatar (radius 20) that opens a menu: one entry per item of `items`
// ({ label, icon, onTap }), in order. A tap on the avatar opens the menu, or
// closes it when it is open; choosing an entry calls its `onTap` and closes
// the menu. From the keyboard: Space opens it, the arrows move through the
// entries, Enter or Space chooses one and Escape closes it.
T.AbstractButton {
    id: root

    property string displayName
    property var items: []
    property string photoUrl
    property var photoBytes: null
    readonly property alias menu: menu

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    onClicked: menu.opened ? menu.close() : menu.open()

    contentItem: AppAvatar {
        radius: 20
        displayName: root.displayName
        photoUrl: root.photoUrl
        photoBytes: root.photoBytes
    }

    // Hover and press feedback and the focus ring, over the photo.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        StateLayer {
            color: ThemeContext.colors.onSurface
            pressed: root.pressed
            hovered: root.hovered
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: width / 2
        color: "transparent"
        visible: root.visualFocus
        border.width: 2
        border.color: ThemeContext.colors.primary
    }

    T.Menu {
        id: menu

        objectName: "avatar-menu"
        x: root.width - width
        margins: 8
        topPadding: 4
        bottomPadding: 4
        // A press on the avatar itself is its own toggle, not a press outside.
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent

        // The keyboard focus goes back to the avatar it came from.
        property bool returnFocus: false
        onAboutToShow: {
            returnFocus = root.activeFocus
            // Below the avatar, or above it when the window ends too soon.
            const below = root.height + 4
            const window = root.Window.window
            const fitsBelow = !window || root.mapToItem(null, 0, below).y + height <= window.height - margins
            y = fitsBelow ? below : -height - 4
        }
        onClosed: {
            if (returnFocus)
                root.forceActiveFocus(Qt.PopupFocusReason)
        }

        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding)

        contentItem: ListView {
            implicitHeight: contentHeight
            model: menu.contentModel
            interactive: false
            currentIndex: menu.currentIndex
        }

        background: Rectangle {
            implicitWidth: 200
            radius: ThemeContext.tokens.radiusSmall
            color: ThemeContext.colors.surface
            border.width: 1
            border.color: ThemeContext.colors.outlineVariant

            ShadowLayer {
                shadows: ThemeContext.shadows.card
            }
        }

        Instantiator {
            model: root.items
            onObjectAdded: (index, entry) => menu.insertItem(index, entry)
            onObjectRemoved: (index, entry) => menu.removeItem(entry)

            T.MenuItem {
                id: entry

                objectName: "avatar-menu-item-" + index
                text: modelData.label
                implicitHeight: Math.max(ThemeContext.tokens.minTapTarget, implicitContentHeight + topPadding + bottomPadding)
                leftPadding: 12
                rightPadding: 16
                hoverEnabled: true
                onTriggered: {
                    if (typeof modelData.onTap === "function")
                        modelData.onTap()
                }

                contentItem: Row {
                    spacing: 12
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.icon
                        size: 24
                        color: ThemeContext.colors.onSurfaceVariant
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        role: "bodyMedium"
                        text: entry.text
                    }
                }

                background: Rectangle {
                    color: entry.highlighted ? ThemeContext.appColors.hover : "transparent"
                    StateLayer {
                        color: ThemeContext.colors.onSurface
                        pressed: entry.pressed
                        hovered: entry.hovered && !entry.highlighted
                    }
                }
            }
        }
    }
}
