import QtQuick
import Kestrova

// The main action: a framed filled button in `primary`. `loading` shows the
// spinner and takes the action away.
AppButtonBase {
    framed: true
    fillColor: ThemeContext.colors.primary
    foregroundColor: ThemeContext.colors.onPrimary
}
