import QtQuick
import QtQuick.Layouts
import Kestrova

// One option of a choice sheet: an icon tile, the title and the subtitle, and
// an optional trailing icon. Only an enabled tile reacts.
AppCard {
    id: root

    property var option: ({})
    readonly property bool optionEnabled: option.enabled !== false

    objectName: option.key !== undefined ? option.key : ""
    tappable: optionEnabled
    padding: 16

    RowLayout {
        width: parent.width
        spacing: 0

        IconAvatar {
            rounded: true
            radius: 8
            size: 40
            iconSize: 24
            icon: root.option.icon !== undefined ? root.option.icon : ""
            color: root.optionEnabled ? ThemeContext.colors.primary : ThemeContext.colors.onSurfaceVariant
        }
        HGap { size: 16 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            AppText {
                Layout.fillWidth: true
                role: "titleMedium"
                text: root.option.title !== undefined ? root.option.title : ""
                color: root.optionEnabled ? ThemeContext.colors.onSurface : ThemeContext.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            // Without a subtitle the title centres on the icon.
            VGap { size: 4; visible: !!root.option.subtitle }
            AppText {
                Layout.fillWidth: true
                visible: !!root.option.subtitle
                role: "bodySmall"
                text: root.option.subtitle !== undefined ? root.option.subtitle : ""
                color: ThemeContext.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        HGap { size: 8; visible: !!root.option.trailing }
        AppIcon {
            visible: !!root.option.trailing
            name: root.option.trailing ? root.option.trailing : ""
            color: ThemeContext.colors.onSurfaceVariant
        }
    }
}
