import QtQuick
import Kestrova

// One line that says whether a selection of `neededBytes` fits into the
// `freeBytes` of `destinationLabel`; `mock` marks the sentence as sample data.
Item {
    id: root

    property real neededBytes: 0
    property real freeBytes: 0
    property string destinationLabel
    property int unknownCount: 0
    property bool mock: false

    readonly property bool fits: BackupTexts.spaceFits(neededBytes, freeBytes)
    readonly property string sentence: BackupTexts.spaceSummary(neededBytes, freeBytes, destinationLabel, unknownCount)
    readonly property color textColor: fits ? ThemeContext.colors.onSurface : ThemeContext.colors.error

    implicitWidth: 320
    implicitHeight: Math.max(16, (mock ? mockText : plainText).implicitHeight)

    AppIcon {
        id: icon
        objectName: "space-summary-icon"
        name: root.fits ? "check_circle" : "warning"
        size: 16
        color: root.fits ? ThemeContext.status.success : ThemeContext.colors.error
    }
    AppText {
        id: plainText
        objectName: "space-summary-text"
        visible: !root.mock
        x: 24
        width: root.width - x
        role: "bodyMedium"
        text: root.sentence
        color: root.textColor
        wrapMode: Text.Wrap
    }
    MockValue {
        id: mockText
        objectName: "space-summary-mock"
        visible: root.mock
        x: 24
        width: root.width - x
        role: "bodyMedium"
        value: root.sentence
        color: root.textColor
        wrapMode: Text.Wrap
    }
}
