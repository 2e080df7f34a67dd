import QtQuick
import Kestrova

// The spinner a loading button shows instead of its label: 24 x 24, stroke 2,
// in the button's foreground colour.
AppLoadingIndicator {
    size: 24
    strokeWidth: 2
}
