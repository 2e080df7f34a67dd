import QtQuick
import Kestrova

// The heading above a day or month of a media grid: `label` in capitals,
// heavy and muted, a little larger on desktop-sized windows.
AppText {
    id: root

    property string label

    objectName: "media-date-header"
    role: "labelSmall"
    size: ResponsiveContext.isDesktop(Window.width) ? 12 : 11
    weight: 900
    lineHeight: size * 1.3
    text: label.toUpperCase()
    color: ThemeContext.status.muted
}
