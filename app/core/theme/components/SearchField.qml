import QtQuick
import QtQuick.Templates as T
import Kestrova

// The search box: a search icon, the text, and a clear button while there is
// text. Escape clears a non-empty field; otherwise it passes on to the screen.
T.TextField {
    id: root

    property string hint
    property bool autofocus: false

    signal changed(string text)

    function clear() {
        text = ""
        changed("")
    }

    implicitWidth: 320
    implicitHeight: Math.max(40, contentHeight + topPadding + bottomPadding)
    leftPadding: 40
    rightPadding: length > 0 ? 40 : 16
    topPadding: 9.5
    bottomPadding: 9.5
    verticalAlignment: TextInput.AlignVCenter
    focus: autofocus
    inputMethodHints: Qt.ImhNoPredictiveText
    font: ThemeContext.text.bodyLarge.font
    color: ThemeContext.colors.onSurface
    selectionColor: Qt.rgba(ThemeContext.colors.primary.r, ThemeContext.colors.primary.g,
                            ThemeContext.colors.primary.b, 0.4)
    selectedTextColor: ThemeContext.colors.onSurface
    selectByMouse: true
    hoverEnabled: true

    onTextEdited: changed(text)
    Keys.onEscapePressed: event => {
        if (length > 0) {
            clear()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    AppText {
        x: root.leftPadding
        width: root.width - root.leftPadding - root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        role: "bodyLarge"
        text: root.hint
        color: ThemeContext.colors.onSurfaceVariant
        elide: Text.ElideRight
        visible: root.length === 0 && root.preeditText === ""
    }

    AppIcon {
        x: (40 - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 24
        color: ThemeContext.colors.onSurfaceVariant
    }

    AppIconButton {
        objectName: "search-clear"
        visible: root.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 32
        implicitHeight: 32
        padding: 0
        iconName: "close"
        focusPolicy: Qt.NoFocus
        onClicked: root.clear()
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: "close"
                size: 16
                color: ThemeContext.colors.onSurfaceVariant
            }
        }
    }

    background: Rectangle {
        implicitHeight: 40
        radius: ThemeContext.tokens.radiusSmall
        color: ThemeContext.colors.surface
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? ThemeContext.colors.primary : ThemeContext.colors.outline
    }
}
