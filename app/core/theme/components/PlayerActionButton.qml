import QtQuick
import Kestrova

// The compact icon button of player toolbars: `iconName` at 24 px with
// `tooltip`; without an `action` function it is drawn disabled.
AppIconButton {
    id: root

    property var action: null

    enabled: action !== null
    onClicked: action()
}
