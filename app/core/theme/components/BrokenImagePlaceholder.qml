import QtQuick
import Kestrova

// Stands in for a picture that failed to load: a neutral fill with the
// broken-picture glyph in its middle.
Rectangle {
    objectName: "broken-image-placeholder"
    color: ThemeContext.colors.surfaceContainerHighest

    AppIcon {
        anchors.centerIn: parent
        name: "broken_image"
        size: 32
        color: ThemeContext.colors.onSurfaceVariant
    }
}
