import QtQuick
import Kestrova

// The compact icon button of player toolbars: `iconName` at 24 px with
// `tooltip`; without a `callback` function it is drawn disabled.
AppIconButton {
    id: root

    property var callback: null

    enabled: callback !== null
    onClicked: callback()
}
