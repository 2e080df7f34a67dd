import QtQuick
import QtQuick.Controls.Basic
import Kestrova

// A navigator's stack that follows a list of router pages: pages that stay
// (same key) keep their screens; the rest are popped and pushed.
StackView {
    id: root

    property var pages: []

    onPagesChanged: sync()
    Component.onCompleted: sync()

    function keyAt(index) {
        const item = get(index, StackView.DontLoad)
        return item ? item.page.key : ""
    }

    function sync() {
        let common = 0
        while (common < depth && common < pages.length && keyAt(common) === pages[common].key)
            ++common
        const animate = depth > 0
        if (common === 0)
            clear(StackView.Immediate)
        else if (common < depth)
            pop(get(common - 1, StackView.DontLoad), animate && common === pages.length ? StackView.PopTransition
                                                                                      : StackView.Immediate)
        for (let i = common; i < pages.length; ++i) {
            const last = i === pages.length - 1
            push(pageHost, { page: pages[i] },
                 animate && last && common > 0 ? StackView.PushTransition : StackView.Immediate)
        }
    }

    Component {
        id: pageHost

        Loader {
            property var page

            objectName: "route-page-" + page.location
            source: page.screen
            onLoaded: {
                if (item.hasOwnProperty("route"))
                    item.route = page
            }
        }
    }
}
