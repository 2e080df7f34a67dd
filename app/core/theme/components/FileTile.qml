import QtQuick
import QtQuick.Templates as T
import Kestrova

// The row of a file or folder in lists: in `selectionMode` a checkbox
// showing `selected`, the list preview, the name over a second line (a
// folder's change date, a file's size and date) and `trailing` when given. A
// selected row is filled with primaryContainer and marked by a 3 px primary
// bar on its left; an unselected row under the pointer takes the hover fill.
// The whole row is one target for `tapped`, `doubleTapped` and `longPressed`
// (a change of the checkbox is a tap); from the keyboard Space taps, Enter
// opens like a double tap and the menu key presses long. What the row shows
// follows from `entry`, unless a listing that keeps it ready per row gives
// it: then a row coming into view while scrolling only takes values.
T.AbstractButton {
    id: root

    property fileEntry entry
    property bool selected: false
    property bool selectionMode: false
    property Component trailing: null
    property string name: entry.name
    property string subtitle: FileControls.subtitle(entry)
    property string glyph: FileControls.kindGlyph(entry)
    property color kindColor: FileControls.kindColor(entry)
    property string previewKind: FileControls.previewKind(entry)
    property bool encrypted: entry.storageKind === "e2ee"

    signal tapped()
    signal doubleTapped()
    signal longPressed()

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // The bar of a selected row lies in the left padding, so the content stays put.
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    Accessible.name: name
    Accessible.checkable: selectionMode
    Accessible.checked: selected

    onClicked: tapped()
    onDoubleClicked: doubleTapped()
    onPressAndHold: longPressed()
    Keys.onReturnPressed: doubleTapped()
    Keys.onEnterPressed: doubleTapped()
    Keys.onMenuPressed: longPressed()

    background: Rectangle {
        objectName: "file-tile-fill"
        color: root.selected ? ThemeContext.colors.primaryContainer
             : root.hovered ? ThemeContext.appColors.hover : "transparent"

        Rectangle {
            objectName: "file-tile-selection-bar"
            visible: root.selected
            width: 3
            height: parent.height
            color: ThemeContext.colors.primary
        }
        FocusRing {
            visible: root.visualFocus
            gap: -2
        }
    }

    // Placed by anchors, not layouts: nothing here waits for a polish pass.
    contentItem: Item {
        implicitWidth: nameText.x + Math.max(nameText.implicitWidth, subtitleText.implicitWidth)
                       + nameText.anchors.rightMargin + trailingSlot.implicitWidth
        implicitHeight: Math.max(preview.height, nameText.height + subtitleText.height)

        // The row's Space key does what a click here does, so the box takes no focus of its own.
        AppCheckBox {
            id: checkbox
            objectName: "file-tile-checkbox"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.selectionMode
            checked: root.selected
            onClicked: root.tapped()
        }
        FileEntryPreview {
            id: preview
            objectName: "file-tile-preview"
            x: root.selectionMode ? checkbox.width + 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            variant: "list"
            entry: root.entry
            kind: root.previewKind
            glyph: root.glyph
            kindColor: root.kindColor
            encrypted: root.encrypted
        }
        AppText {
            id: nameText
            objectName: "file-tile-name"
            anchors.left: preview.right
            anchors.leftMargin: 16
            anchors.right: trailingSlot.left
            anchors.rightMargin: root.trailing !== null ? 8 : 0
            y: Math.round((parent.height - height - subtitleText.height) / 2)
            role: "bodyLarge"
            text: root.name
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            id: subtitleText
            objectName: "file-tile-subtitle"
            anchors.left: nameText.left
            anchors.right: nameText.right
            anchors.top: nameText.bottom
            role: "bodySmall"
            color: ThemeContext.colors.onSurfaceVariant
            text: root.subtitle
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Loader {
            id: trailingSlot
            objectName: "file-tile-trailing"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            active: root.trailing !== null
            visible: active
            sourceComponent: root.trailing
        }
    }
}
