import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0

// External control (MIDI over TCP): the unit's security level and the
// upload of a new TLS certificate and private key. Both act when the unit
// restarts.
Item {
    id: page
    readonly property var backend: systemManager ? systemManager.sslMIDIBackend : null
    readonly property bool uploading: backend ? backend.uploading : false
    // The chosen files (URLs); empty until chosen.
    property url certificateFile: ""
    property url keyFile: ""
    readonly property bool canUpload: backend !== null && certificateFile.toString() !== ""
                                      && keyFile.toString() !== "" && !uploading

    implicitWidth: 900
    implicitHeight: 520

    function fileText(url) {
        var text = url.toString()
        if (text === "")
            return "<No file selected>"
        return systemManager ? systemManager.fileNameForQUrl(url) : text
    }

    Column {
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 16

        Text {
            objectName: "heading"
            text: "External Control Security Configuration"
            color: "white"
            font.pixelSize: 22
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            color: "white"
            font.pixelSize: 14
            textFormat: Text.PlainText
            text: "External Control connection can use no security, use SSL, or be disabled completely.\nTo change the SSL security credentials used, select a security certificate and a private key file. Then press 'Upload to Unit' to upload and install the new credentials.\nNOTE that changes to certificate or to security level will only take effect after a reboot."
        }

        Row {
            spacing: 16
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Security Level (applied at reboot): "
                color: "white"
                font.pixelSize: 15
            }
            Repeater {
                model: ["No Security", "SSL", "Disable External Control"]
                RadioButton {
                    id: radio
                    objectName: "securityLevel" + index
                    text: modelData
                    // The unit's level decides what is shown: a click asks
                    // for the level and the unit's answer checks the button.
                    checkable: false
                    checked: page.backend !== null && page.backend.securityLevel === index
                    enabled: page.backend !== null
                    onClicked: if (page.backend) page.backend.securityLevel = index
                    contentItem: Text {
                        leftPadding: radio.indicator ? radio.indicator.width + radio.spacing : 0
                        verticalAlignment: Text.AlignVCenter
                        text: radio.text
                        color: radio.enabled ? "white" : "grey"
                        font.pixelSize: 15
                    }
                }
            }
        }

        Row {
            spacing: 16
            TamarindButton {
                objectName: "selectCertificateButton"
                width: 220; height: 36
                text: "Select Certificate File"
                onClicked: certificateDialog.open()
            }
            Text {
                objectName: "certificateText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Certificate file:  " + page.fileText(page.certificateFile)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
            }
        }
        Row {
            spacing: 16
            TamarindButton {
                objectName: "selectKeyButton"
                width: 220; height: 36
                text: "Select Key File"
                onClicked: keyDialog.open()
            }
            Text {
                objectName: "keyText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Key file:  " + page.fileText(page.keyFile)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
            }
        }

        Row {
            spacing: 16
            TamarindButton {
                objectName: "uploadButton"
                width: 220; height: 36
                text: "Upload to Unit"
                enabled: page.canUpload
                onClicked: if (page.canUpload) page.backend.uploadCertificate(page.certificateFile, page.keyFile)
            }
            Text {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !page.uploading
                text: page.backend ? page.backend.statusText : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
            }
            Text {
                objectName: "progressText"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.uploading
                text: page.backend ? Math.floor(100 * page.backend.uploadProgress) + "%" : ""
                color: "white"
                font.pixelSize: 15
            }
            TamarindButton {
                objectName: "cancelButton"
                width: 120; height: 36
                visible: page.uploading
                text: "Cancel"
                onClicked: if (page.backend) page.backend.cancelUpload()
            }
        }

        TamarindButton {
            objectName: "restartButton"
            width: 220; height: 36
            text: "Restart Unit"
            onClicked: if (systemManager) systemManager.requestUnitRestart()
        }
    }

    TamarindFileDialog {
        id: certificateDialog
        title: "Select SSL certificate file"
        folder: shortcuts.documents
        nameFilters: ["Certificate files (*.pem)"]
        selectExisting: true
        onAccepted: page.certificateFile = fileUrl
    }
    TamarindFileDialog {
        id: keyDialog
        title: "Select SSL key file"
        folder: shortcuts.documents
        nameFilters: ["Key files (*.key)"]
        selectExisting: true
        onAccepted: page.keyFile = fileUrl
    }
}
