import QtQuick
import QtQuick.Templates as T
import Kestrova

// The pin of offline copies, laid over a tile 4 px from its left and top
// edges: a white pin on a round veil. A tap (or Space or Enter) emits
// `tapped`; taps land on at least 44 x 44 around it.
T.AbstractButton {
    id: root

    signal tapped()

    x: 4
    y: 4
    padding: 0
    focusPolicy: Qt.StrongFocus
    implicitWidth: contentItem.implicitWidth
    implicitHeight: contentItem.implicitHeight

    containmentMask: TapAreaMask {
        target: root
        minimumSize: ThemeContext.tokens.minTapTarget
    }

    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    contentItem: ScrimIcon {
        icon: "push_pin"
    }

    FocusRing {
        visible: root.visualFocus
        radius: width / 2
    }
}
