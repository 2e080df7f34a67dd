import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// One backup: its state glyph, the source `name`, the destination `detail`
// and the status line (the state and the last backup, or "Not backed up
// yet"), then `trailing` when given and a chevron. `backupState` goes by
// name ("idle", "running", "waitingForWifi", …). `mock` marks the texts as
// sample data. The whole row is one target for `tapped`.
T.AbstractButton {
    id: root

    property string name
    property string detail
    property string backupState: "idle"
    property var lastBackup: undefined
    property bool mock: false
    property Component trailing: null

    signal tapped()

    readonly property var look: BackupTexts.stateLook(backupState)
    readonly property string statusLine: BackupTexts.statusLine(backupState, lastBackup)
    readonly property color toneColor: look.tone === "success" ? ThemeContext.status.success
        : look.tone === "error" ? ThemeContext.colors.error : ThemeContext.colors.onSurfaceVariant

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    topPadding: 8
    bottomPadding: 8
    leftPadding: 16
    rightPadding: 16
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(ThemeContext.tokens.minTapTarget, contentItem.implicitHeight + topPadding + bottomPadding)
    Accessible.name: name

    onClicked: tapped()

    background: Rectangle {
        radius: ThemeContext.tokens.radiusSmall
        color: root.hovered ? ThemeContext.appColors.hover : "transparent"

        FocusRing {
            visible: root.visualFocus
            gap: -2
            baseRadius: ThemeContext.tokens.radiusSmall
        }
    }

    // The texts in their roles, plain or marked as sample data.
    component RowText: Item {
        id: rowText
        property string text
        property string role
        property color color: ThemeContext.colors.onSurface
        Layout.fillWidth: true
        implicitHeight: (root.mock ? marked : plain).implicitHeight

        AppText {
            id: plain
            visible: !root.mock
            width: parent.width
            role: rowText.role
            text: rowText.text
            color: rowText.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        MockValue {
            id: marked
            visible: root.mock
            width: parent.width
            role: rowText.role
            value: rowText.text
            color: rowText.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    contentItem: RowLayout {
        spacing: 0

        AppIcon {
            objectName: "backup-row-icon"
            name: root.look.icon
            size: 24
            color: root.toneColor
        }
        HGap { size: 16 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            RowText { objectName: "backup-row-name"; role: "bodyLarge"; text: root.name }
            RowText {
                objectName: "backup-row-detail"
                role: "bodySmall"
                text: root.detail
                color: ThemeContext.colors.onSurfaceVariant
            }
            RowText { objectName: "backup-row-status"; role: "bodySmall"; text: root.statusLine; color: root.toneColor }
        }
        Loader {
            sourceComponent: root.trailing
            active: root.trailing !== null
            visible: active
        }
        HGap { size: 8; visible: root.trailing !== null }
        AppIcon {
            name: "chevron_right"
            size: 24
            color: ThemeContext.colors.onSurfaceVariant
        }
    }
}
