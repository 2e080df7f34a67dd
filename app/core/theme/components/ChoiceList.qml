import QtQuick
import QtQuick.Layouts
import Kestrova

// The body of a choice sheet: the options in order, 8 px apart. Tapping an
// enabled option closes the modal with its value.
ColumnLayout {
    id: root

    property var modal: null
    readonly property var options: modal && modal.payload ? modal.payload : []

    spacing: 8

    Repeater {
        model: root.options
        ChoiceTile {
            Layout.fillWidth: true
            option: modelData
            onTapped: root.modal.finish(modelData.value)
        }
    }
}
