import QtQuick
import Kestrova

// A NAS picture, fetched with the signed-in user's credentials through the
// process-wide picture cache. While its bytes are on their way it shows a
// loading skeleton (not for a picture already held); when it cannot be had,
// `placeholder` centred (by default the green image icon) and `failed` is
// emitted. Without a width and height it takes the size of what it shows.
Item {
    id: root

    property string path
    property string revision
    property string nasId
    property int fit: NasPicture.Cover
    property Component placeholder: null
    // Corner radii of the picture (the skeleton and placeholder keep their own shape).
    property real topRadius: 0
    property real bottomRadius: 0

    readonly property int status: picture.status

    signal failed()

    implicitWidth: status === NasPicture.Failed ? fallback.implicitWidth
                 : status === NasPicture.Loading ? skeleton.implicitWidth : picture.implicitWidth
    implicitHeight: status === NasPicture.Failed ? fallback.implicitHeight
                  : status === NasPicture.Loading ? skeleton.implicitHeight : picture.implicitHeight

    NasPicture {
        id: picture
        objectName: "auth-image-picture"
        anchors.fill: parent
        path: root.path
        revision: root.revision
        nasId: root.nasId
        fit: root.fit
        topRadius: root.topRadius
        bottomRadius: root.bottomRadius
        onFailed: root.failed()
    }

    // Loaded only while needed: a skeleton's sweep runs as long as it exists.
    Loader {
        id: skeleton
        objectName: "auth-image-loading"
        anchors.fill: parent
        active: picture.status === NasPicture.Loading
        sourceComponent: Skeleton {
            shape: "tile"
            count: 1
        }
    }

    Loader {
        id: fallback
        objectName: "auth-image-placeholder"
        anchors.centerIn: parent
        active: picture.status === NasPicture.Failed
        sourceComponent: root.placeholder !== null ? root.placeholder : imageIcon
    }

    Component {
        id: imageIcon
        FileTypeIcon {
            type: "file"
            mimeType: "image/*"
        }
    }
}
