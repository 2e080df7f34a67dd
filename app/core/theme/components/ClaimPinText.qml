import QtQuick
import Kestrova

// A claim PIN shown large: the small display role at weight 700, spaced out,
// with figures of equal width.
AppText {
    property string pin

    objectName: "claim-pin"
    role: "displaySmall"
    weight: 700
    letterSpacing: 4
    tabular: true
    text: pin
}
