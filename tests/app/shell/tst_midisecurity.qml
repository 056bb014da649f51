import QtQuick 2.15
import QtTest 1.15

// The external-control security page offline on the in-process unit: the
// level the unit keeps, writing it from the radio buttons, and uploading a
// certificate and key to "Box Identification", which refuses a key that is
// not one.
Item {
    id: root
    width: 900
    height: 520

    TestCase {
    id: test
    name: "MIDISecurity"
    when: windowShown

    property var page: null
    property var pair: []

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = findByName(children[i], name)
            if (found)
                return found
        }
        var data = item.contentItem ? [item.contentItem] : []
        for (i = 0; i < data.length; ++i) {
            found = findByName(data[i], name)
            if (found)
                return found
        }
        return null
    }
    function control(name) {
        var found = findByName(page, name)
        verify(found, name)
        return found
    }
    function backend() { return systemManager.sslMIDIBackend }

    function initTestCase() {
        pair = shellProbe.makeKeyPair()
        compare(pair.length, 2, "openssl made no key pair")
        // The unit core reads its level when it starts.
        verify(shellProbe.writeSecurityLevelFile(2))
        systemManager.runOffline()
        tryCompare(systemManager, "connectedToUnit", true, 60000)
        tryCompare(systemManager, "isBusy", false, 60000)
        shellProbe.watchSecurityLevel()
        var component = Qt.createComponent("qrc:/MIDIManagement.qml")
        compare(component.status, Component.Ready, component.errorString())
        page = component.createObject(root, {width: 900, height: 520})
        verify(page)
    }

    // A failed step must not leave the syscall thread held, and no test
    // leaves the unit holding an upload for the next one.
    function cleanup() {
        shellProbe.releaseDispatch()
        tryVerify(function() { return !shellProbe.unitHoldsCertificateUpload() }, 60000,
                  "the unit still holds a certificate upload")
    }

    function cleanupTestCase() {
        if (page)
            page.destroy()
        page = null
        if (systemManager.connectedToUnit) {
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }
    }

    function test_1_levelFromTheUnitAndBack() {
        compare(shellProbe.unitSecurityLevel(), 2)
        tryCompare(backend(), "securityLevel", 2, 60000)
        verify(control("securityLevel2").checked)
        verify(!control("securityLevel0").checked)

        var informs = shellProbe.securityLevelInforms()
        mouseClick(control("securityLevel1"))
        tryVerify(function() { return shellProbe.unitSecurityLevel() === 1 }, 60000)
        verify(control("securityLevel1").checked)
        mouseClick(control("securityLevel0"))
        tryVerify(function() { return shellProbe.unitSecurityLevel() === 0 }, 60000)
        verify(control("securityLevel0").checked)
        tryVerify(function() { return shellProbe.securityLevelInforms() === informs + 2 }, 60000)

        // The level already set sends nothing, nor does one out of range:
        // the next level sent is the only one to arrive.
        mouseClick(control("securityLevel0"))
        backend().securityLevel = 0
        backend().securityLevel = 7
        compare(backend().securityLevel, 0)
        mouseClick(control("securityLevel1"))
        tryVerify(function() { return shellProbe.securityLevelInforms() >= informs + 3 }, 60000)
        compare(shellProbe.unitSecurityLevel(), 1)
        compare(shellProbe.securityLevelInforms(), informs + 3)
        mouseClick(control("securityLevel0"))
        tryVerify(function() { return shellProbe.unitSecurityLevel() === 0 }, 60000)
    }

    function test_2_uploadNeedsBothFiles() {
        page.certificateFile = ""
        page.keyFile = ""
        verify(!control("uploadButton").enabled)
        compare(control("certificateText").text, "Certificate file:  <No file selected>")
        page.certificateFile = pair[0]
        verify(!control("uploadButton").enabled)
        // The chosen files by name, not by their folder's path.
        compare(control("certificateText").text, "Certificate file:  unit.pem")
        page.keyFile = pair[1]
        compare(control("keyText").text, "Key file:  unit.key")
        verify(control("uploadButton").enabled)
    }

    function test_3_uploadSucceeds() {
        page.certificateFile = pair[0]
        page.keyFile = pair[1]
        mouseClick(control("uploadButton"))
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "Upload successful")
        compare(control("statusText").text, "Upload successful")
        compare(shellProbe.sslFileSender(), null)
    }

    function test_4_cancelMidUpload() {
        page.certificateFile = pair[0]
        page.keyFile = pair[1]
        // Nothing reaches the unit between the two clicks.
        shellProbe.holdDispatch(true)
        mouseClick(control("uploadButton"))
        verify(backend().uploading)
        verify(control("cancelButton").visible)
        verify(shellProbe.sslFileSender() !== null)
        mouseClick(control("cancelButton"))
        compare(shellProbe.sslFileSender(), null)
        shellProbe.holdDispatch(false)
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "Upload Cancelled")
    }

    function test_5_secondUploadReplacesTheFirst() {
        shellProbe.holdDispatch(true)
        backend().uploadCertificate(pair[0], pair[1])
        var first = shellProbe.sslFileSender()
        verify(first !== null)
        shellProbe.track(first)
        var alive = shellProbe.trackedAlive()
        backend().uploadCertificate(pair[0], pair[1])
        var second = shellProbe.sslFileSender()
        verify(second !== null && second !== first)
        shellProbe.holdDispatch(false)
        tryVerify(function() { return shellProbe.trackedAlive() === alive - 1 }, 60000)
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "Upload successful")
    }

    function test_6_refusedPairKeepsTheInstalledOne() {
        verify(shellProbe.installedPairIs(pair[0], pair[1]))
        page.certificateFile = pair[0]
        page.keyFile = pair[0]
        mouseClick(control("uploadButton"))
        tryCompare(backend(), "uploading", false, 60000)
        var refusal = "Key refused: not an unencrypted PEM RSA or EC private key"
        compare(backend().statusText, refusal)
        compare(control("statusText").text, refusal)
        verify(shellProbe.installedPairIs(pair[0], pair[1]))
    }

    function test_7_unitTextShowsLiterally() {
        shellProbe.informSslBackend(0x1004, "<b>Key</b> refused")
        tryCompare(backend(), "statusText", "<b>Key</b> refused", 60000)
        var status = control("statusText")
        compare(status.text, "<b>Key</b> refused")
        compare(status.textFormat, Text.PlainText)
    }

    // While another connection's upload runs, the page's upload is refused
    // with the failure of a refused transfer, and a cancel, which the unit
    // does not take then, still ends the page's upload.
    function test_8_anotherConnectionUploads() {
        verify(shellProbe.otherConnectionCertificateUpload(pair[0], true))
        page.certificateFile = pair[0]
        page.keyFile = pair[1]
        mouseClick(control("uploadButton"))
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "File transfer error")
        verify(shellProbe.installedPairIs(pair[0], pair[1]))

        shellProbe.holdDispatch(true)
        mouseClick(control("uploadButton"))
        verify(backend().uploading)
        mouseClick(control("cancelButton"))
        shellProbe.holdDispatch(false)
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "Upload Cancelled")
        verify(shellProbe.otherConnectionCertificateUpload(pair[0], false))
    }

    // The unit's "Upload Cancelled" comes after the page ended the upload,
    // here once the next one runs: it ends that one neither early nor with
    // its text.
    function test_9_cancelledUploadsWordAfterTheNextStarted() {
        page.certificateFile = pair[0]
        page.keyFile = pair[1]
        shellProbe.holdDispatch(true)
        mouseClick(control("uploadButton"))
        mouseClick(control("cancelButton"))
        compare(backend().statusText, "Upload Cancelled")
        mouseClick(control("uploadButton"))
        verify(backend().uploading)
        var statuses = []
        var record = function() { statuses.push(backend().statusText) }
        backend().statusTextChanged.connect(record)
        shellProbe.holdDispatch(false)
        tryCompare(backend(), "uploading", false, 60000)
        backend().statusTextChanged.disconnect(record)
        compare(statuses, ["Upload successful"])
        verify(shellProbe.installedPairIs(pair[0], pair[1]))
    }

    // A second upload while the unit holds the first one's certificate (its
    // key cannot be read, and the page has not yet heard so): the first is
    // cancelled at the unit, so the second's certificate is not taken as
    // its key.
    function test_9b_secondUploadWhileTheUnitHoldsTheFirst() {
        backend().uploadCertificate(pair[0], pair[1] + ".gone")
        verify(shellProbe.waitUntilUnitHoldsCertificateUpload())
        backend().uploadCertificate(pair[0], pair[1])
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "Upload successful")
        verify(shellProbe.installedPairIs(pair[0], pair[1]))
    }

    // A certificate or key larger than the unit takes is refused at its
    // first message, and the page says so as the unit's check would.
    function test_9d_oversizedFileTold_data() {
        return [
            {tag: "certificate", oversized: "certificate",
             text: "Certificate refused: the file is larger than 64 KiB, too large for a certificate"},
            {tag: "key", oversized: "key",
             text: "Key refused: the file is larger than 64 KiB, too large for a key"}
        ]
    }
    function test_9d_oversizedFileTold(data) {
        var big = shellProbe.makeOversizedFile("oversized-" + data.tag)
        verify(big.toString() !== "")
        page.certificateFile = data.oversized === "certificate" ? big : pair[0]
        page.keyFile = data.oversized === "key" ? big : pair[1]
        mouseClick(control("uploadButton"))
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, data.text)
        compare(control("statusText").text, data.text)
        verify(shellProbe.installedPairIs(pair[0], pair[1]))
    }

    // A key the page cannot read ends the upload with a transfer error, and
    // the unit drops the certificate it took.
    function test_9c_unreadableKey() {
        page.certificateFile = pair[0]
        page.keyFile = pair[1] + ".gone"
        mouseClick(control("uploadButton"))
        tryCompare(backend(), "uploading", false, 60000)
        compare(backend().statusText, "File transfer error")
        verify(shellProbe.installedPairIs(pair[0], pair[1]))
    }
}
}
