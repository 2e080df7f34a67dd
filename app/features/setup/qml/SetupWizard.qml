import QtQuick
import Kestrova
import Kestrova.Features

// The frame of a set-up wizard: heading, step indicator, the current step's
// content, "Back" and "Continue"/"Finish", and the done page. `canLeave(step)`
// checks the step before it is left forwards (false keeps it); after the last
// step the wizard is done. Nothing is sent or stored.
Item {
    id: root

    property string heading
    property string doneHeading
    property var labels: []
    // One Item per step; only the current one is shown.
    default property list<Item> steps
    property var canLeave: function (step) { return true }

    property int current: 0
    property bool done: false
    readonly property bool lastStep: current === labels.length - 1

    function next() {
        if (!canLeave(current))
            return
        if (lastStep)
            done = true
        else
            current += 1
    }

    AuthScaffold {
        anchors.fill: parent
        subtitle: root.done ? root.doneHeading : root.heading

        Column {
            spacing: 16

            AppText {
                width: parent.width
                role: "headlineSmall"
                weight: Font.Bold
                wrapMode: Text.Wrap
                text: root.done ? root.doneHeading : root.heading
            }
            AppCard {
                width: parent.width
                padding: 16
                visible: !root.done

                StepIndicator {
                    width: parent.width
                    labels: root.labels
                    count: root.labels.length
                    current: root.current
                }
            }
            AppCard {
                id: stepCard

                width: parent.width
                padding: 24
                visible: !root.done

                Column {
                    id: stepHolder

                    width: parent.width
                    children: root.steps
                }
            }
            Row {
                width: parent.width
                spacing: 12
                visible: !root.done

                SecondaryButton {
                    objectName: "setup-back"
                    visible: root.current > 0
                    width: (parent.width - parent.spacing) / 2
                    text: "Back"
                    onClicked: root.current -= 1
                }
                PrimaryButton {
                    objectName: "setup-continue"
                    width: root.current > 0 ? (parent.width - parent.spacing) / 2 : parent.width
                    text: root.lastStep ? "Finish" : "Continue"
                    onClicked: root.next()
                }
            }
            AppCard {
                width: parent.width
                padding: 24
                visible: root.done

                Column {
                    width: parent.width
                    spacing: 16

                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "check_circle"
                        size: 64
                        color: ThemeContext.colors.primary
                    }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        role: "titleLarge"
                        text: "Setup complete"
                    }
                    PrimaryButton {
                        objectName: "setup-done"
                        width: parent.width
                        text: "Go to dashboard"
                        onClicked: AppRouter.go("/")
                    }
                }
            }
        }
    }

    // Only the current step shows.
    Instantiator {
        model: root.steps.length
        delegate: Binding {
            required property int index
            target: root.steps[index]
            property: "visible"
            value: index === root.current
        }
    }
}
