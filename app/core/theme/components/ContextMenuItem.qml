import QtQml

// One entry of a ContextMenuRegion's menu: `tap` is emitted once the menu has
// closed after the entry was chosen. A destructive entry is drawn in `error`.
QtObject {
    property string label
    property string icon
    property bool destructive: false

    signal tap()
}
