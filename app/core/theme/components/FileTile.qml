import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// The row of a file or folder in lists: in `selectionMode` a checkbox
// showing `selected`, the list preview, the name over a second line (a
// folder's change date, a file's size and date) and `trailing` when given. A
// selected row is filled with primaryContainer and marked by a 3 px primary
// bar on its left; an unselected row under the pointer takes the hover fill.
// The whole row is one target for `tapped`, `doubleTapped` and `longPressed`
// (a change of the checkbox is a tap); from the keyboard Space taps, Enter
// opens like a double tap and the menu key presses long.
T.AbstractButton {
    id: root

    property fileEntry entry
    property bool selected: false
    property bool selectionMode: false
    property Component trailing: null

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
    Accessible.name: entry.name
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

    contentItem: RowLayout {
        spacing: 0

        // The row's Space key does what a click here does, so the box takes no focus of its own.
        AppCheckBox {
            objectName: "file-tile-checkbox"
            visible: root.selectionMode
            checked: root.selected
            onClicked: root.tapped()
        }
        HGap { size: 8; visible: root.selectionMode }
        FileEntryPreview {
            objectName: "file-tile-preview"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            variant: "list"
            entry: root.entry
        }
        HGap { size: 16 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            AppText {
                objectName: "file-tile-name"
                Layout.fillWidth: true
                role: "bodyLarge"
                text: root.entry.name
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "file-tile-subtitle"
                Layout.fillWidth: true
                role: "bodySmall"
                color: ThemeContext.colors.onSurfaceVariant
                text: FileControls.subtitle(root.entry)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        HGap { size: 8; visible: root.trailing !== null }
        Loader {
            objectName: "file-tile-trailing"
            active: root.trailing !== null
            visible: active
            sourceComponent: root.trailing
        }
    }
}
