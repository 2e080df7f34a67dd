import QtQuick
import Kestrova

// A text button: no box or shadow, but it still scales while pressed.
AppButtonBase {
    framed: false
    foregroundColor: ThemeContext.colors.primary
    sidePadding: 12
    iconSize: 16
}
