import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// A form field: floating `label` (or with `labelAbove` a title above the
// field), `hint`, a `suffix` control at the end and an error line under it.
// `validator` (text -> error text or nothing) runs in `validate()`, as a form
// checks its fields. With `maxLength` the limit applies and no counter shows.
ColumnLayout {
    id: root

    property alias text: field.text
    property string label
    property string hint
    property Component suffix: null
    property int inputMethodHints: Qt.ImhNone
    property bool obscureText: false
    property var validator: null
    property int maxLength: -1
    property string errorText
    property bool labelAbove: false
    property alias field: field

    // The validator's answer from the last validate(); errorText wins over it.
    property string validationError
    readonly property string shownError: errorText !== "" ? errorText : validationError
    readonly property bool hasError: shownError !== ""

    signal changed(string text)
    signal submitted(string text)

    function validate() {
        const answer = validator ? validator(field.text) : null
        validationError = answer ? String(answer) : ""
        return validationError === ""
    }

    spacing: 0

    AppText {
        visible: root.labelAbove && root.label !== ""
        role: "titleSmall"
        text: root.label
    }
    VGap { size: 4; visible: root.labelAbove && root.label !== "" }

    T.TextField {
        id: field

        readonly property bool floatingLabel: !root.labelAbove && root.label !== ""
        readonly property bool floated: floatingLabel && (activeFocus || length > 0)

        Layout.fillWidth: true
        // Room above the field for the floated label's upper half.
        Layout.topMargin: floatingLabel ? Math.ceil(ThemeContext.text.bodySmall.lineHeight / 2) : 0
        implicitWidth: 240
        implicitHeight: Math.max(40, contentHeight + topPadding + bottomPadding)
        leftPadding: 16
        rightPadding: 16 + (suffixLoader.active ? suffixLoader.width + 4 : 0)
        topPadding: 9.5
        bottomPadding: 9.5
        verticalAlignment: TextInput.AlignVCenter

        font: ThemeContext.text.bodyLarge.font
        color: ThemeContext.colors.onSurface
        selectionColor: Qt.rgba(ThemeContext.colors.primary.r, ThemeContext.colors.primary.g,
                                ThemeContext.colors.primary.b, 0.4)
        selectedTextColor: ThemeContext.colors.onSurface
        placeholderTextColor: ThemeContext.colors.onSurfaceVariant
        echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
        inputMethodHints: root.inputMethodHints
        maximumLength: root.maxLength > 0 ? root.maxLength : 32767
        selectByMouse: true
        hoverEnabled: true

        onTextEdited: root.changed(text)
        onAccepted: root.submitted(text)

        // The hint shows while the field is empty and no label sits inside it.
        AppText {
            x: field.leftPadding
            width: field.width - field.leftPadding - field.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            role: "bodyLarge"
            text: root.hint
            color: ThemeContext.colors.onSurfaceVariant
            elide: Text.ElideRight
            visible: field.length === 0 && field.preeditText === "" && (!field.floatingLabel || field.floated)
        }

        background: Rectangle {
            radius: ThemeContext.tokens.radiusSmall
            color: ThemeContext.colors.surface
            border.width: field.activeFocus ? 2 : 1
            border.color: root.hasError ? ThemeContext.colors.error
                        : field.activeFocus ? ThemeContext.colors.primary : ThemeContext.colors.outline

            // While the label sits on the top border, the border leaves a gap for it.
            Rectangle {
                visible: field.floated
                x: 12
                width: labelText.implicitWidth + 8
                height: parent.border.width
                color: parent.color
            }

            // The label: inside the field at rest, on the top border when
            // floated, always drawn at its real size (a scaled label breaks up).
            AppText {
                id: labelText
                objectName: "text-field-label"
                visible: field.floatingLabel
                x: 16
                y: field.floated ? (parent.border.width - height) / 2 : (parent.height - height) / 2
                role: "bodyLarge"
                size: field.floated ? ThemeContext.text.bodySmall.size : -1
                text: root.label
                color: root.hasError ? ThemeContext.colors.error
                     : field.activeFocus ? ThemeContext.colors.primary : ThemeContext.colors.onSurfaceVariant
                Behavior on y { NumberAnimation { duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic } }
            }
        }

        Loader {
            id: suffixLoader
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            active: root.suffix !== null
            sourceComponent: root.suffix
        }
    }

    AppText {
        objectName: "text-field-error"
        visible: root.hasError
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.topMargin: 4
        role: "bodySmall"
        text: root.shownError
        color: ThemeContext.colors.error
        wrapMode: Text.Wrap
    }
}
