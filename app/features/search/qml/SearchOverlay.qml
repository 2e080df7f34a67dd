import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova
import Kestrova.Features

// The global search: a card at the top centre (32 from the edges, at most 560
// wide) with the search field and the results; choosing one opens its folder.
// Escape empties the field (the field's own), or closes the dialog when it is empty. The last
// query and results stay for the next opening.
T.Popup {
    id: root

    // Empty: the whole NAS.
    property string folderId: ""

    objectName: "search-overlay-popup"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 16
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    x: (parent.width - width) / 2
    y: 32
    width: Math.min(560, parent.width - 64)

    onOpened: field.forceActiveFocus()
    onClosed: destroy()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    background: Rectangle {
        radius: ThemeContext.tokens.radiusLarge
        color: ThemeContext.colors.surfaceContainerHigh
        border.width: 1
        border.color: ThemeContext.colors.outlineVariant

        ShadowLayer {
            shadows: ThemeContext.shadows.overlay
        }
    }

    contentItem: ColumnLayout {
        objectName: "search-overlay"
        spacing: 12

        SectionHeader {
            Layout.fillWidth: true
            title: "Search files"
        }

        SearchField {
            id: field
            objectName: "search-field"
            Layout.fillWidth: true
            hint: "Search files"
            autofocus: true
            // Set once, not bound: the state keeps no query for a field of spaces.
            Component.onCompleted: text = GlobalSearch.query
            onChanged: text => GlobalSearch.setQuery(text, root.folderId)
        }

        Column {
            objectName: "search-loading"
            Layout.fillWidth: true
            visible: GlobalSearch.loading
            spacing: 8
            Repeater {
                model: 3
                Skeleton {
                    width: parent.width
                    shape: "line"
                }
            }
        }

        EmptyState {
            objectName: "search-no-results"
            Layout.fillWidth: true
            visible: !GlobalSearch.loading && GlobalSearch.query.trim() !== "" && GlobalSearch.results.length === 0
            icon: "search_off"
            title: "No results"
            message: "Try a different search term."
        }

        ListView {
            id: results
            objectName: "search-results"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(400, contentHeight)
            visible: !GlobalSearch.loading && GlobalSearch.query.trim() !== "" && GlobalSearch.results.length > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: GlobalSearch.results

            delegate: FileTile {
                required property var modelData
                required property int index

                objectName: "search-result-" + index
                width: ListView.view.width
                entry: modelData
                onTapped: {
                    root.close()
                    GlobalSearch.open(index)
                }
            }

            T.ScrollBar.vertical: AppScrollBar {}
        }
    }
}
