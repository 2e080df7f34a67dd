import QtQuick

// The faint overlay of a pressed, keyboard-focused or hovered control: its
// colour at 0.10 while pressed or focused and 0.08 while hovered, in the shape
// of its parent box.
Rectangle {
    property bool pressed: false
    property bool focused: false
    property bool hovered: false

    anchors.fill: parent
    radius: parent && parent.radius !== undefined ? parent.radius : 0
    opacity: pressed || focused ? 0.10 : hovered ? 0.08 : 0
}
