import QtQuick
import QtQuick.Layouts
import Kestrova

// A section title on one line (shortened with an ellipsis when too long)
// with an optional action kept fully visible at the end.
RowLayout {
    id: root

    property string title
    property Component action: null

    spacing: 0

    AppText {
        objectName: "section-header-title"
        Layout.fillWidth: true
        role: "titleMedium"
        text: root.title
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        objectName: "section-header-action"
        active: root.action !== null
        visible: active
        sourceComponent: root.action
    }
}
