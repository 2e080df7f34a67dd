import QtQuick
import Kestrova

// A framed outlined button; `leading` (a brand logo, say) replaces the icon.
AppButtonBase {
    framed: true
    foregroundColor: ThemeContext.colors.primary
    restingBorderColor: ThemeContext.colors.outline
    restingBorderWidth: 1
}
