import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// A small card of a file or folder for strips of recent files, 200 wide: the
// list preview beside the name and a second line (a folder's change date, a
// file's size and date). The whole chip is one target that emits `tapped`,
// from the keyboard with Space or Enter.
T.AbstractButton {
    id: root

    property fileEntry entry

    signal tapped()

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 8
    implicitWidth: 200
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    Accessible.name: entry.name

    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    background: Rectangle {
        radius: ThemeContext.tokens.radiusLarge
        color: ThemeContext.colors.surface
        border.width: 1
        border.color: ThemeContext.colors.outlineVariant

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        FocusRing {
            visible: root.visualFocus
            baseRadius: ThemeContext.tokens.radiusLarge
        }
    }

    contentItem: RowLayout {
        spacing: 8

        FileEntryPreview {
            objectName: "file-chip-preview"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            variant: "list"
            entry: root.entry
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 0

            AppText {
                objectName: "file-chip-name"
                Layout.fillWidth: true
                role: "labelLarge"
                text: root.entry.name
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "file-chip-detail"
                Layout.fillWidth: true
                role: "labelSmall"
                color: ThemeContext.colors.onSurfaceVariant
                text: FileControls.subtitle(root.entry)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
