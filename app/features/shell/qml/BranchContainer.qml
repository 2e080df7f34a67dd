import QtQuick
import QtQuick.Layouts
import Kestrova

// The six branches in one stack: only the current one is shown, the others
// keep their page stacks.
StackLayout {
    id: root

    objectName: "branch-container"
    currentIndex: AppRouter.currentBranch

    Repeater {
        model: 6

        RouteStack {
            id: branch

            required property int index

            objectName: "branch-stack-" + index
            pages: AppRouter.branchPages(index)

            Connections {
                target: AppRouter
                function onBranchPagesChanged(changed) {
                    if (changed === branch.index)
                        branch.pages = AppRouter.branchPages(branch.index)
                }
            }
        }
    }
}
