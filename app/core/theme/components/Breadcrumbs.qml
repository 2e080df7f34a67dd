import QtQuick
import QtQuick.Templates as T
import Kestrova

// The folder path bar: `crumbs` ({ id, label, locked }) from the root to the
// current folder, the last one, which is drawn as an outlined pill. With more
// than three crumbs all but the last two move into a menu behind a "more"
// button at the start. Choosing a crumb, the current one too, emits
// `tap(id)`. The bar is as wide as its content; screens scroll it sideways.
Item {
    id: root

    property var crumbs: []

    signal tap(string id)

    implicitWidth: bar.implicitWidth
    implicitHeight: bar.implicitHeight

    // A crumb's text: a lock glyph and 4 px before the label of a locked folder.
    component CrumbText: Row {
        id: crumbText
        property var crumb
        property string role: "bodyMedium"
        property real textSize: -1
        property int textWeight: -1
        property color textColor: ThemeContext.colors.onSurface

        spacing: 4

        AppIcon {
            objectName: "crumb-lock"
            anchors.verticalCenter: parent.verticalCenter
            visible: crumbText.crumb.locked === true
            name: "lock"
            size: 16
            color: ThemeContext.colors.onSurfaceVariant
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            role: crumbText.role
            size: crumbText.textSize
            weight: crumbText.textWeight
            text: crumbText.crumb.label
            color: crumbText.textColor
        }
    }

    component Separator: AppIcon {
        name: "chevron_right"
        size: 16
        color: ThemeContext.colors.onSurfaceVariant
    }

    component CrumbLabel: T.AbstractButton {
        id: crumbLabel
        property var crumb
        property bool current: false

        objectName: "crumb-" + crumb.id
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        Accessible.name: crumb.label

        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: root.tap(crumb.id)

        contentItem: CrumbText {
            crumb: crumbLabel.crumb
            role: "bodyLarge"
            textSize: 12.5
            textWeight: 700
            textColor: crumbLabel.current ? ThemeContext.colors.onSurface : ThemeContext.colors.onSurfaceVariant
        }

        background: Rectangle {
            radius: height / 2
            color: crumbLabel.current ? ThemeContext.colors.surface : "transparent"
            border.width: crumbLabel.visualFocus ? 2 : crumbLabel.current ? 1 : 0
            border.color: crumbLabel.visualFocus ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant

            StateLayer {
                color: ThemeContext.colors.onSurface
                pressed: crumbLabel.pressed
                hovered: crumbLabel.hovered
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    BreadcrumbTrail {
        id: trail
        crumbs: root.crumbs
    }

    Row {
        id: bar

        AppIconButton {
            id: overflowButton
            objectName: "breadcrumbs-overflow"
            anchors.verticalCenter: parent.verticalCenter
            visible: trail.overflow.length > 0
            iconName: "keyboard_control"
            Accessible.name: "Show the folders above"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                if (visualFocus)
                    overflowMenu.popupFromKeyboard(0, height)
                else
                    overflowMenu.popup(0, height)
            }

            AppMenu {
                id: overflowMenu
                objectName: "breadcrumbs-overflow-menu"
                entries: trail.overflow.map(crumb => ({
                    key: "crumb-menu-" + crumb.id,
                    label: crumb.label,
                    icon: crumb.locked === true ? "lock" : "",
                    iconSize: 16,
                    iconGap: 4,
                    action: () => root.tap(crumb.id)
                }))
            }
        }
        Separator {
            anchors.verticalCenter: parent.verticalCenter
            visible: overflowButton.visible
        }

        Repeater {
            model: trail.shown

            Row {
                required property var modelData
                required property int index

                anchors.verticalCenter: parent.verticalCenter

                Separator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: index > 0
                }
                CrumbLabel {
                    crumb: modelData
                    current: index === trail.shown.length - 1
                }
            }
        }
    }
}
