import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// A phone album offered for backup: a checkbox showing `selected`, the name
// and what is known of its size ("1240 items · 2.2 GB", "Measuring…" or the
// failure), and "Try again" after a failed measurement when `canRetry`. A
// tap anywhere else asks for the opposite of `selected` through `changed`.
T.AbstractButton {
    id: root

    property string name
    property var itemCount: undefined
    property var totalBytes: undefined
    property int unknownSizeCount: 0
    property bool measuring: false
    property bool measureFailed: false
    property bool canRetry: false
    property bool selected: false
    property bool mock: false

    signal changed(bool chosen)
    signal retry()

    readonly property string subtitle: BackupTexts.albumSubtitle(itemCount, totalBytes, unknownSizeCount,
                                                                  measuring, measureFailed)

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(ThemeContext.tokens.minTapTarget, contentItem.implicitHeight + topPadding + bottomPadding)
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: selected

    onClicked: changed(!selected)

    background: Rectangle {
        radius: ThemeContext.tokens.radiusSmall
        color: root.hovered ? ThemeContext.appColors.hover : "transparent"

        FocusRing {
            visible: root.visualFocus
            gap: -2
            baseRadius: ThemeContext.tokens.radiusSmall
        }
    }

    contentItem: RowLayout {
        spacing: 0

        AppCheckBox {
            objectName: "album-picker-checkbox"
            checked: root.selected
            onClicked: root.changed(!root.selected)
        }
        HGap { size: 8 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            AppText {
                objectName: "album-picker-name"
                Layout.fillWidth: true
                role: "bodyLarge"
                text: root.name
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "album-picker-subtitle"
                visible: !root.mock && root.subtitle !== ""
                Layout.fillWidth: true
                role: "bodySmall"
                text: root.subtitle
                color: ThemeContext.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            MockValue {
                objectName: "album-picker-subtitle-mock"
                visible: root.mock && root.subtitle !== ""
                Layout.fillWidth: true
                role: "bodySmall"
                value: root.subtitle
                color: ThemeContext.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppTextButton {
            objectName: "album-measure-retry"
            visible: root.measureFailed && root.canRetry
            text: "Try again"
            onClicked: root.retry()
        }
    }
}
