import QtQuick
import Kestrova

// A framed filled button in `error` with `onError`, in every state including loading.
AppButtonBase {
    framed: true
    fillColor: ThemeContext.colors.error
    foregroundColor: ThemeContext.colors.onError
    keepColorsWhenDisabled: true
}
