import QtQuick
import Kestrova

// A titled section of the theme gallery. Columns rather than layouts: several
// contents take their height from their width (wrapped text, square skeleton
// cells).
Item {
    id: section

    property string title
    default property alias body: holder.data

    width: parent ? parent.width : 0
    implicitHeight: frame.height

    readonly property Column frame: Column {
        parent: section
        width: section.width

        AppText {
            role: "titleLarge"
            text: section.title
        }
        VGap { size: 16 }
        Column {
            id: holder
            width: parent.width
            spacing: 16
        }
        VGap { size: 32 }
    }
}
