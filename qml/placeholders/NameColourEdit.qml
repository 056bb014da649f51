import QtQuick 2.15

// Stands in for the name and colour editor until the channel pages bring
// it: shows the driver's name.
Item {
    id: edit
    property var driver: null
    property bool isSourceName: false

    implicitWidth: 200
    implicitHeight: 30

    Text {
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 14
        text: edit.driver && edit.driver.name !== undefined ? edit.driver.name : ""
    }
}
