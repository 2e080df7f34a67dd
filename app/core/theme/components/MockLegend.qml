import QtQuick
import Kestrova

// The note under sample data that is not real.
AppText {
    role: "labelSmall"
    text: "* = mock value, not real"
    color: ThemeContext.colors.onSurfaceVariant
}
