import QtQuick
import Kestrova

// Sample data marked as such: the text followed by a bold "*" in `tertiary`;
// `maximumLineCount` and `elide` apply to the whole.
AppText {
    id: root

    property string value

    textFormat: Text.StyledText
    text: {
        const escaped = value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        return escaped + "<b><font color=\"" + ThemeContext.colors.tertiary + "\">*</font></b>"
    }
}
