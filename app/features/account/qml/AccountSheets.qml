pragma Singleton
import QtQuick
import Kestrova

// The account's modals that other screens open.
QtObject {
    property Component membersSheet: null

    // The cloud registry's members of a NAS; resolves when the modal closes.
    function showCloudMembersSheet(context, registryKey) {
        if (!membersSheet)
            membersSheet = Qt.createComponent("CloudMembersSheet.qml")
        return Modals.showAppModal(context, membersSheet, "Members", { payload: registryKey })
    }
}
