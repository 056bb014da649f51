import QtQuick 2.15
import QtTest 1.15
import TamarindComponents 1.0
import "qrc:/"
import "qrc:/UtilMethods.js" as UtilMethods

// The dynamics editors offline, on input 1's gate and compressor and zone
// 1's limiter: controls reach the unit's intermediates and what another
// client writes there moves the controls; the graphs' axis labels stand
// apart.
Item {
    id: root
    width: 1000
    height: 700

    GateForm { id: gateForm; anchors.fill: parent; visible: false }
    CompressorForm { id: compForm; anchors.fill: parent; visible: false }
    LimiterForm { id: limiterForm; anchors.centerIn: parent; visible: false }
    LimiterPopup { id: limiterPopup }
    // Where a graph stands alone, taken out of the window and put back.
    Item { id: stage; width: 250; height: 250 }
    Component { id: gateGraphMaker; GateDuckerGraph { anchors.fill: parent } }
    Component { id: compGraphMaker; CompressorGraph { anchors.fill: parent } }
    Component { id: limiterGraphMaker; LimiterGraph { anchors.fill: parent } }

    TestCase {
        id: test
        name: "DynamicsForms"
        when: windowShown

        readonly property string gate: "Gate Input Channel 01 - Intermediate"
        readonly property string sideChain: "SCF Gate, Input Channel 01 - Intermediate"
        readonly property string compressor: "Compressor Input Channel 01 - Intermediate"
        readonly property string limiter: "Limiter, ZoneChannel 01 - Intermediate"

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function show(item) {
            gateForm.visible = item === gateForm
            compForm.visible = item === compForm
            limiterForm.visible = item === limiterForm
            wait(0)
        }
        function byText(item, text) {
            if (item.text === text)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = byText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        function click(item) {
            var p = centre(item)
            mouseClick(root, p.x, p.y)
        }
        function typeInto(edit, keys) {
            // A click that comes before the form has settled (a loaded
            // machine draws late) may miss the field: click until it edits.
            tryVerify(function() {
                mouseClick(edit, edit.width / 2, edit.height / 2)
                return edit.textInput.activeFocus
            }, 60000)
            edit.textInput.selectAll()
            for (var i = 0; i < keys.length; ++i)
                keyClick(keys[i])
            keyClick(Qt.Key_Return)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var observer = dynamicsSupport.observer
            observer.subscribe(gate, 0x1000)
            observer.subscribe(gate, 0x1001)
            observer.subscribe(sideChain, 0x100C)
            observer.subscribe(sideChain, 0x1001)
            observer.subscribe(compressor, 0x1002)
            observer.subscribe(limiter, 0x1000)
            observer.subscribe("Mixer", 0x7100)
            gateForm.backend = dynamicsSupport.gateBackend()
            compForm.backend = dynamicsSupport.compressorBackend()
            limiterForm.backend = dynamicsSupport.limiterBackend()
            tryVerify(function() { return dynamicsSupport.linked() }, 60000)
            // The observer's subscriptions are made in the background behind
            // the editors' own links, which may answer first; a value set
            // before they exist reaches the unit unseen.
            tryVerify(function() { return dynamicsSupport.builderIdle() }, 120000)
        }
        function cleanupTestCase() {
            gateForm.backend = null
            compForm.backend = null
            limiterForm.backend = null
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(dynamicsSupport.qmlWarnings(), 0)
        }

        function test_1_gateTypeThresholdAndDepth() {
            show(gateForm)
            var observer = dynamicsSupport.observer
            var backend = gateForm.backend
            // From Gate (the unit keeps its settings between runs).
            var bar = findChild(gateForm, "gateType")
            click(byText(bar, "Gate"))
            tryCompare(backend.typeDriver, "value", 0, 60000)
            click(byText(bar, "Ducker"))
            compare(backend.typeDriver.value, 1)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x1000)) === 1 }, 60000)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x1000)) === 1 }, 60000)
            compare(backend.typeDriver.value, 1)

            // Threshold drag: the unit gets the value of the handle's final x.
            var graph = findChild(gateForm, "gateGraph").graph
            var handle = findChild(gateForm, "thresholdHandle")
            // From -16 dB, well inside the range (the unit keeps its
            // settings between runs).
            backend.thresholdDriver.networkValue = 0x7100
            backend.thresholdDriver.networkValue = 0x7000
            tryVerify(function() { return lastOf(observer.received(0x1001)) === 0x7000 }, 60000)
            tryVerify(function() { return Math.abs(handle.x + handle.width / 2 - (0x7000 - 0x8000 - graph.minGraphdB) / graph.dBGraphRange * graph.width) < 0.01 }, 60000)
            var p = centre(handle)
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x - 10, p.y)
            mouseMove(root, p.x - 30, p.y)
            var finalX = handle.x + handle.width / 2
            mouseRelease(root, p.x - 30, p.y)
            // The word of the handle's final x (within the integer property's
            // conversion), and the unit got exactly that word.
            var exact = UtilMethods.gainToUWORD(finalX / graph.width * graph.dBGraphRange + graph.minGraphdB)
            tryVerify(function() { return Math.abs(backend.thresholdDriver.networkValue - exact) < 1 }, 60000)
            var sent = backend.thresholdDriver.networkValue
            tryVerify(function() { return lastOf(observer.received(0x1001)) === sent }, 60000)

            // A depth written elsewhere moves the depth handle.
            observer.setUWORD(gate, 0x1004, 0x8000 + 30 * 256)
            tryCompare(backend.depthDriver, "networkValue", 0x8000 + 30 * 256, 60000)
            var shape = findChild(gateForm, "gateShape")
            var depthHandle = findChild(gateForm, "depthHandle")
            tryVerify(function() {
                return Math.abs(depthHandle.y + depthHandle.height / 2 - Math.min(graph.height, shape.depthY)) < 0.01
            }, 60000)
            compare(shape.depth, 30 * 256 / graph.dBGraphRange)
        }

        function test_2_sideChainButtonsAndGraphs() {
            show(gateForm)
            var observer = dynamicsSupport.observer
            var filter = gateForm.backend.sideChainPEQBackend
            observer.setUBYTE(sideChain, 0x1001, 0)
            observer.setUBYTE(sideChain, 0x100C, 10)
            tryCompare(filter.bandPassEnableDriver, "value", false, 60000)
            tryCompare(filter.highPassBandTypeDriver, "value", 10, 60000)
            var highPass = findChild(gateForm, "highPassButton")
            compare(String(highPass.source), "qrc:/Btn_HPF_3.png")
            click(highPass)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x100C)) === 17 }, 60000)
            compare(String(highPass.source), "qrc:/Btn_HPF_2.png")
            click(highPass)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x100C)) === 10 }, 60000)

            var twoBand = findChild(gateForm, "twoBandGraph")
            var bandPass = findChild(gateForm, "bandPassGraph")
            verify(twoBand.visible && !bandPass.visible)
            click(findChild(gateForm, "bandPassButton"))
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x1001)) === 1 }, 60000)
            verify(bandPass.visible && !twoBand.visible)
            compare(bandPass.driver, filter)
            compare(twoBand.driver, null)
            // The high-pass button in band-pass mode only leaves it.
            compare(String(highPass.source), "qrc:/Btn_HPF_1.png")
            // Another client turns it off: the graphs swap back.
            observer.setUBYTE(sideChain, 0x1001, 0)
            tryVerify(function() { return twoBand.visible && !bandPass.visible }, 60000)
            compare(filter.highPassBandTypeDriver.value, 10)
        }

        // The side-chain filter's graph on the gate's and the compressor's
        // page: with the filter at the ends of its range (20 Hz and 20 kHz)
        // each handle's whole ring lies inside the graph.
        function test_2b_sideChainHandlesInside_data() {
            return [{ tag: "gate" }, { tag: "compressor" }]
        }
        function test_2b_sideChainHandlesInside(data) {
            var form = data.tag === "gate" ? gateForm : compForm
            show(form)
            var filter = form.backend.sideChainPEQBackend
            filter.bandPassEnableDriver.value = false
            filter.hpfFreqDriver.valueUWORD = filter.hpfFreqDriver.min
            filter.lpfFreqDriver.valueUWORD = filter.lpfFreqDriver.max
            var graph = findChild(form, "twoBandGraph")
            tryVerify(function() { return graph.visible && graph.backend.hasValues }, 60000)
            var box = graph.mapToItem(root, 0, 0, graph.width, graph.height)
            for (var b = 0; b < 2; ++b) {
                var handle = findChild(graph, "peqDragHandle" + b)
                var ring = handle.children[handle.children.length - 1]
                compare(ring.width, 20)
                // At its end of the axis once the graph has drawn it.
                var atEnd = b === 0 ? 0 : graph.backend.width
                tryVerify(function() { return Math.abs(handle.dragPoint.x - atEnd) < 2 }, 60000)
                var r = ring.mapToItem(root, 0, 0, ring.width, ring.height)
                verify(r.x >= box.x && r.x + r.width <= box.x + box.width && r.y >= box.y
                       && r.y + r.height <= box.y + box.height,
                       "band " + b + " " + JSON.stringify(r) + " outside " + JSON.stringify(box))
            }
            verify(dynamicsSupport.grabToFile(graph, "SideChainGraph-" + data.tag))
        }

        function test_3_sourceButtonReadsPlainText() {
            show(gateForm)
            dynamicsSupport.setInputName(1, "<b>x</b>")
            gateForm.backend.gridItemChosen(2, 1, 0)
            var button = findChild(gateForm, "sideChainSourceButton")
            tryCompare(button, "text", "2: <b>x</b>", 60000)
            var shown = null
            for (var i = 0; i < button.children.length; ++i)
                if (button.children[i].text === button.text)
                    shown = button.children[i]
            verify(shown !== null)
            compare(shown.textFormat, Text.PlainText)
            gateForm.backend.gridItemChosen(2, 0, 0)
            tryCompare(button, "text", "Self Keyed", 60000)
        }

        function test_4_compressorRatioAndThreshold() {
            show(compForm)
            var observer = dynamicsSupport.observer
            var backend = compForm.backend
            observer.setUWORD(compressor, 0x1002, 0)
            tryCompare(backend.ratioDriver, "networkValue", 0, 60000)
            typeInto(findChild(compForm, "compRatio"), [Qt.Key_3, Qt.Key_Colon, Qt.Key_1])
            tryVerify(function() { return lastOf(observer.received(0x1002)) === 20 }, 60000)
            compare(backend.ratioDriver.networkValue, 20)

            observer.setUWORD(compressor, 0x1000, 0x8000 - 10 * 256)
            tryCompare(backend.thresholdDriver, "networkValue", 0x8000 - 10 * 256, 60000)
            var compGraph = findChild(compForm, "compGraph")
            var graph = compGraph.graph
            var handle = findChild(compForm, "thresholdHandle")
            var x = (-10 * 256 - graph.minGraphdB) / graph.dBGraphRange * graph.width
            tryVerify(function() { return Math.abs(handle.x + handle.width / 2 - x) < 0.01 }, 60000)
            compare(handle.y + handle.height / 2, graph.height - x)
        }

        function test_5_limiterThresholdAndFader() {
            show(limiterForm)
            var observer = dynamicsSupport.observer
            var backend = limiterForm.backend
            // The editor's links and the observer's carry values once a value
            // the editor sends comes back through the unit to the observer;
            // until then a write can find a link not yet made, so it is sent
            // again while waiting.
            var primed = 0x7000
            tryVerify(function() {
                if (lastOf(observer.received(0x1000)) === primed)
                    return true
                primed = primed === 0x7000 ? 0x7100 : 0x7000
                backend.thresholdDriver.networkValue = primed
                return false
            }, 60000)
            observer.setUWORD(limiter, 0x1000, 0x8000)
            tryCompare(backend.thresholdDriver, "networkValue", 0x8000, 60000)
            typeInto(findChild(limiterForm, "limiterThreshold"), [Qt.Key_Minus, Qt.Key_1, Qt.Key_0])
            tryVerify(function() { return lastOf(observer.received(0x1000)) === 0x7600 }, 60000,
                      "observer saw " + observer.received(0x1000) + ", driver holds " + backend.thresholdDriver.networkValue)

            // The fader writes the zone level on the mixer.
            verify(backend.faderDriver !== null)
            var fader = findChild(limiterForm, "levelFader")
            var before = backend.faderDriver.valueUWORD
            var p = fader.mapToItem(root, fader.width / 2, fader.knobCentreY)
            var towards = fader.knobCentreY > fader.height / 2 ? -40 : 40
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x, p.y + towards / 2)
            mouseMove(root, p.x, p.y + towards)
            mouseRelease(root, p.x, p.y + towards)
            tryVerify(function() { return backend.faderDriver.valueUWORD !== before }, 60000)
            var sent = backend.faderDriver.valueUWORD
            tryVerify(function() { return lastOf(observer.received(0x7100)) === sent }, 60000)
            // A level set on the mixer moves the fader.
            observer.setUWORD("Mixer", 0x7100, 0x6000)
            tryCompare(backend.faderDriver, "valueUWORD", 0x6000, 60000)
            verify(!findChild(limiterForm, "inputMeterRHS").visible)
            verify(!findChild(limiterForm, "historyLabels").visible)
        }

        function test_6_popupReset() {
            show(null)
            limiterPopup.openLimiterDialog(limiterForm.backend, "Zone 1", "Level")
            tryCompare(limiterPopup, "opened", true, 60000)
            compare(findChild(limiterPopup.contentItem, "limiterTitle").text, "Zone 1 Limiter")
            // The zone limiter informs its subscribers of every setting when
            // it loads its defaults: the threshold reaches the observer
            // through the intermediate.
            var observer = dynamicsSupport.observer
            var before = observer.received(0x1000).length
            var reset = findChild(limiterPopup.contentItem, "limiterReset")
            mouseClick(reset, reset.width / 2, reset.height / 2)
            tryVerify(function() { return observer.received(0x1000).length > before }, 60000)
            limiterPopup.close()
            tryCompare(limiterPopup, "isOpen", false, 60000)
            compare(limiterPopup.form.backend, null)
        }

        // The limiter dialog draws its curve each time it opens again, its
        // threshold moved while it was closed (a closed pop-up's items are
        // out of the window).
        function test_6b_popupDrawsItsCurveAgain() {
            show(null)
            var observer = dynamicsSupport.observer
            var backend = limiterForm.backend
            for (var round = 0; round < 4; ++round) {
                var threshold = 0x7000 + round * 0x400
                observer.setUWORD(limiter, 0x1000, threshold)
                tryCompare(backend.thresholdDriver, "networkValue", threshold, 60000)
                limiterPopup.openLimiterDialog(backend, "Zone 1", "Level")
                tryCompare(limiterPopup, "opened", true, 60000)
                // The curve and its fill, drawn alone, on nothing.
                var curve = findChild(limiterPopup.contentItem, "limiterCurveShape")
                tryVerify(function() { return dynamicsSupport.pixelsOtherThan(curve, "black") > 1000 }, 60000,
                          "round " + round + ": no curve drawn")
                limiterPopup.close()
                tryCompare(limiterPopup, "isOpen", false, 60000)
                waitForRendering(root)
            }
        }

        // A graph whose items leave the window and come back (as a closed
        // pop-up's do when it opens again), its curve changed meanwhile,
        // draws the new curve. Out and back within one frame, the scene
        // graph makes the curve's new node right after freeing the old one,
        // and the allocator tends to hand it the same address.
        function test_6c_graphBackInTheWindow_data() {
            return [{ tag: "gate", graph: gateGraphMaker, form: gateForm, curve: "gateShape" },
                    { tag: "compressor", graph: compGraphMaker, form: compForm, curve: "compCurveShape" },
                    { tag: "limiter", graph: limiterGraphMaker, form: limiterForm, curve: "limiterCurveShape" }]
        }
        function test_6c_graphBackInTheWindow(data) {
            show(null)
            var backend = data.form.backend
            var graph = createTemporaryObject(data.graph, stage, { backend: backend })
            verify(graph)
            var curve = findChild(graph, data.curve)
            for (var round = 0; round < 6; ++round) {
                graph.parent = null
                backend.thresholdDriver.networkValue = 0x7000 + (round % 3) * 0x400
                graph.parent = stage
                tryVerify(function() { return dynamicsSupport.pixelsOtherThan(curve, "black") > 1000 }, 60000,
                          "round " + round + ": no curve drawn")
            }
        }

        // No two axis labels of a graph overlap, and every x-axis label is
        // shown: the limiter's axes both start just below -20 dB, so its
        // lowest y label would sit on the x label "-20" and is left out.
        function test_7_axisLabelsApart_data() {
            return [{ tag: "gate", form: gateForm, name: "gateGraph", hidden: 0 },
                    { tag: "compressor", form: compForm, name: "compGraph", hidden: 0 },
                    { tag: "limiter", form: limiterForm, name: "limiterGraph", hidden: 1 }]
        }
        function test_7_axisLabelsApart(data) {
            show(data.form)
            var graph = findChild(data.form, data.name).graph
            verify(graph.drawScale)
            var boxes = []
            var hidden = 0
            function collect(prefix, count) {
                for (var i = 0; i < count; ++i) {
                    var label = findChild(graph, prefix + i)
                    verify(label, prefix + i)
                    if (!label.visible) {
                        ++hidden
                        continue
                    }
                    var box = label.mapToItem(root, 0, 0, label.width, label.height)
                    box.text = prefix + " " + label.text
                    boxes.push(box)
                }
            }
            collect("xLabel", graph.xLabels.length)
            compare(boxes.length, graph.xLabels.length)
            collect("yLabel", graph.yLabels.length)
            compare(hidden, data.hidden)
            for (var a = 0; a < boxes.length; ++a) {
                for (var b = a + 1; b < boxes.length; ++b) {
                    var p = boxes[a], q = boxes[b]
                    var apart = p.x + p.width <= q.x || q.x + q.width <= p.x
                                || p.y + p.height <= q.y || q.y + q.height <= p.y
                    verify(apart, p.text + " meets " + q.text)
                }
            }
            show(null)
        }
    }
}
