import QtQuick

// The slot of a human-verification challenge in front of an SMS code request.
// Nothing on the desktop requires one, so the slot shows nothing, asks for
// nothing and never reports a token.
Item {
    // The calling screen's gate holds the controller; it carries no state.
    property var controller: null

    signal token(string value)
    signal expired()

    implicitWidth: 0
    implicitHeight: 0
}
