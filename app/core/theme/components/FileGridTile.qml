import QtQuick
import QtQuick.Templates as T
import Kestrova

// The cell of a file grid: the entry's preview over its name in a rounded
// surface box, outlined 2 px in `primary` while `selected` (1 px
// outlineVariant otherwise). The whole tile is one target: a tap emits
// `tapped`, a double tap `doubleTapped`; from the keyboard Space taps and
// Enter opens like a double tap. Selection, context menus and long presses
// are the screen's. What the tile shows follows from `entry`, unless a
// listing that keeps it ready per row gives it.
T.AbstractButton {
    id: root

    property fileEntry entry
    property bool selected: false
    property string name: entry.name
    property string glyph: FileControls.kindGlyph(entry)
    property color kindColor: FileControls.kindColor(entry)
    property string previewKind: FileControls.previewKind(entry)
    property bool encrypted: entry.storageKind === "e2ee"

    signal tapped()
    signal doubleTapped()

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    implicitWidth: 120
    implicitHeight: 140
    Accessible.name: name

    onClicked: tapped()
    onDoubleClicked: doubleTapped()
    Keys.onReturnPressed: doubleTapped()
    Keys.onEnterPressed: doubleTapped()

    background: Rectangle {
        radius: ThemeContext.tokens.radiusLarge
        color: ThemeContext.colors.surface
    }

    contentItem: Item {
        FileEntryPreview {
            objectName: "file-grid-preview"
            width: parent.width
            height: parent.height - nameText.height
            variant: "grid"
            entry: root.entry
            kind: root.previewKind
            glyph: root.glyph
            kindColor: root.kindColor
            encrypted: root.encrypted
            topRadius: ThemeContext.tokens.radiusLarge
        }
        AppText {
            id: nameText
            objectName: "file-grid-name"
            y: parent.height - height
            width: parent.width
            padding: 8
            role: "labelMedium"
            text: root.name
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // Drawn over the content, so a picture never covers it.
    Rectangle {
        objectName: "file-grid-border"
        z: 1
        anchors.fill: parent
        radius: ThemeContext.tokens.radiusLarge
        color: "transparent"
        border.width: root.selected ? 2 : 1
        border.color: root.selected ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant
    }

    FocusRing {
        z: 1
        visible: root.visualFocus
        baseRadius: ThemeContext.tokens.radiusLarge
    }
}
