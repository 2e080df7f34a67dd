import QtQuick
import Kestrova

// Text in one of the theme's text roles, coloured onSurface unless told
// otherwise. `weight` and `size` override the role's own (-1 keeps them), as
// does `letterSpacing` (NaN keeps it).
Text {
    id: root

    property string role: "bodyMedium"
    property int weight: -1
    property real size: -1
    property bool tabular: false
    property real letterSpacing: NaN

    readonly property var textStyle: ThemeContext.text[role]

    font: Qt.font({
        family: textStyle.font.family,
        pixelSize: size > 0 ? size : textStyle.size,
        weight: weight >= 0 ? weight : textStyle.weight,
        letterSpacing: isNaN(letterSpacing) ? textStyle.letterSpacing : letterSpacing
    })
    lineHeightMode: Text.FixedHeight
    lineHeight: (size > 0 ? size : textStyle.size) * (textStyle.lineHeight / textStyle.size)
    color: textStyle.color !== undefined ? textStyle.color : ThemeContext.colors.onSurface
    verticalAlignment: Text.AlignVCenter
}
