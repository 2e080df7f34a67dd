import QtQuick
import Kestrova

// Who else can see a backup's destination folder: a quiet lock line when
// nobody else can, a warning box naming `others` when someone can.
Rectangle {
    id: root

    property var others: []

    readonly property bool shared: others.length > 0

    implicitWidth: 320
    implicitHeight: Math.max(16, text.implicitHeight) + 32
    radius: ThemeContext.tokens.radiusSmall
    color: shared ? ThemeContext.status.warningContainer : "transparent"

    AppIcon {
        x: 16
        y: 16
        name: root.shared ? "warning_amber" : "lock"
        size: 16
        color: root.shared ? ThemeContext.status.warning : ThemeContext.colors.onSurfaceVariant
    }
    AppText {
        id: text
        objectName: "destination-notice-text"
        x: 16 + 16 + 8
        y: 16
        width: root.width - x - 16
        role: "bodyMedium"
        text: BackupTexts.destinationNotice(root.others)
        color: root.shared ? ThemeContext.colors.onSurface : ThemeContext.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
