import QtQuick
import QtQuick.Templates as T
import Kestrova

// Six boxes for a six-digit code (one-time codes, claim PINs) over one hidden
// field that holds the code: typing, deleting and pasting edit that field, and
// the boxes show its digits. Anything but digits is dropped and only the first
// six digits are kept, so a pasted "123-456" enters "123456". The box at the
// text's length is highlighted while the field has the focus. The boxes never
// take the focus; giving it to the control gives it to the field.
FocusScope {
    id: root

    readonly property int length: 6
    property alias text: field.text
    property bool autofocus: false
    readonly property alias field: field

    signal changed(string text)
    signal submitted(string text)

    // The highlighted box, or -1 when none is.
    readonly property int activeIndex: enabled && field.activeFocus && field.length < length ? field.length : -1

    implicitWidth: row.implicitWidth
    implicitHeight: 54
    focus: autofocus

    function digitsOf(value) {
        return value.replace(/[^0-9]/g, "").slice(0, length)
    }

    T.TextField {
        id: field

        // The last clean text and the one before it. An edit reaches
        // onTextEdited after the field took it, so a typed letter that the
        // filter removes again leaves the code as it was: no change.
        property string code: text
        property string codeBefore: text

        objectName: "otp-field"
        anchors.fill: parent
        focus: true
        color: "transparent"
        selectionColor: "transparent"
        selectedTextColor: "transparent"
        cursorDelegate: Item {}
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        selectByMouse: false

        onTextChanged: {
            if (text === root.digitsOf(text)) {
                codeBefore = code
                code = text
            }
        }
        onTextEdited: {
            const digits = root.digitsOf(text)
            if (digits !== text)
                text = digits
            if (digits !== codeBefore)
                root.changed(digits)
            codeBefore = digits
        }
        onAccepted: root.submitted(text)
    }

    // A press anywhere focuses the field with the caret after the last digit.
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        cursorShape: Qt.IBeamCursor
        onPressed: {
            field.forceActiveFocus(Qt.MouseFocusReason)
            field.cursorPosition = field.length
        }
    }

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 8
        // Narrow parents scale the boxes down, never up.
        scale: Math.min(1, root.width / implicitWidth)

        Repeater {
            model: root.length

            Rectangle {
                id: box

                readonly property bool active: index === root.activeIndex

                objectName: "otp-box-" + index
                width: 46
                height: 54
                radius: ThemeContext.tokens.radiusSmall
                color: ThemeContext.colors.surface
                border.width: 1.5
                border.color: active ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant
                Behavior on border.color { ColorAnimation { duration: 150 } }

                // The glow of the active box.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    z: -1
                    radius: parent.radius + 3
                    color: ThemeContext.colors.primary
                    opacity: box.active ? 0.12 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }

                AppText {
                    objectName: "otp-digit"
                    anchors.centerIn: parent
                    role: "titleLarge"
                    weight: 700
                    tabular: true
                    text: field.text.length > index ? field.text.charAt(index) : ""
                }

                Rectangle {
                    objectName: "otp-caret"
                    anchors.centerIn: parent
                    width: 2
                    height: 20
                    color: ThemeContext.colors.primary
                    opacity: box.active ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }
            }
        }
    }
}
