import QtQuick 2.15
import QtTest 1.2
import "qrc:/qml/TBQml"
import "qrc:/qml/TBQml/TBNet"

// The control kit: rotary and fader drags, taps, the image button's hold,
// the latching rules, meter blends, LED colours and zero-size pictures.
ComponentTestRoot {
    id: root
    name: "Kit"

    // The continuous driver's calls are upper case, which QML methods cannot
    // be: a plain JS driver.
    function makeRotaryDriver() {
        return {
            value: 0.5,
            connects: 0,
            SetValue: function(v) { this.value = v },
            requstDisplayAsConnectedToExternalControl: function() { ++this.connects },
            requstDisplayAsDisconnectedFromExternalControl: function() { --this.connects }
        }
    }
    Rotary { id: rotary; x: 100; y: 100; enableMouseControl: true }
    Fader { id: fader; x: 300; y: 50 }
    Fader { id: horizontalFader; x: 400; y: 50; width: 218; height: 29; horizontal: true }
    FactoryButton { id: imageButton; x: 10; y: 400; style: "BASIC_GREY_RECT_BUTTON" }
    Button { id: button; x: 100; y: 400 }
    Meter { id: meter; x: 200; y: 400 }
    Led { id: led; x: 320; y: 400 }

    SignalSpy { id: doubleClicks; target: fader; signalName: "doubleClicked" }
    SignalSpy { id: clicks; target: imageButton; signalName: "clicked" }

    function test_rotaryDrag_data() {
        return [
            { tag: "10 right and 5 up", dx: 10, dy: -5, value: 150 / 270 },
            { tag: "past the top", dx: 300, dy: 0, value: 1 },
            { tag: "past the bottom", dx: -300, dy: 0, value: 0 }
        ]
    }
    function test_rotaryDrag(d) {
        var rotaryDriver = makeRotaryDriver()
        rotary.driver = rotaryDriver
        compare(rotary.dialRotation, 0)
        mousePress(rotary, 25, 25)
        compare(rotaryDriver.connects, 1)
        mouseMove(rotary, 25 + d.dx, 25 + d.dy)
        mouseRelease(rotary, 25 + d.dx, 25 + d.dy)
        compare(rotaryDriver.connects, 0)
        fuzzyCompare(rotaryDriver.value, d.value, 1e-6)
    }

    function test_faderSidewaysAndDamping() {
        fader.driver.setValue(0.5)
        var range = fader.totalRange
        mousePress(fader, 14, 109)
        // More across than along: no movement yet.
        mouseMove(fader, 34, 114)
        compare(fader.value, 0.5)
        mouseMove(fader, 14, 119)
        fuzzyCompare(fader.value, 0.5 - 10 / range, 1e-4)
        // One slot width aside, the knob follows e^-1 of the finger.
        mouseMove(fader, 14 + fader.width, 219)
        fuzzyCompare(fader.value, 0.5 - 10 / range - 100 * Math.exp(-1) / range, 1e-4)
        mouseRelease(fader, 14 + fader.width, 219)
    }

    function test_faderDoubleTap() {
        doubleClicks.clear()
        mouseClick(fader, 14, 50)
        mouseClick(fader, 14, 50)
        compare(doubleClicks.count, 1)
        // A pair 500 ms or more apart is no double tap; the second tap
        // starts a new pair.
        mouseClick(fader, 14, 50)
        wait(550)
        mouseClick(fader, 14, 50)
        compare(doubleClicks.count, 1)
        mouseClick(fader, 14, 50)
        compare(doubleClicks.count, 2)
    }

    function test_horizontalFaderAtZeroIsLeft() {
        horizontalFader.driver.setValue(0)
        compare(horizontalFader.faderKnob.x, 0)
        horizontalFader.driver.setValue(1)
        compare(horizontalFader.faderKnob.x + horizontalFader.faderKnob.width, horizontalFader.width)
    }

    function test_imageButtonHold() {
        clicks.clear()
        imageButton.hold = true
        imageButton.holdTimeOut = 200
        imageButton.latching = true
        var wasOn = imageButton.on
        mousePress(imageButton)
        compare(clicks.count, 0)
        tryCompare(clicks, "count", 1, 60000)
        compare(imageButton.on, !wasOn)
        mouseRelease(imageButton)
        compare(clicks.count, 1)
        imageButton.hold = false
        mouseClick(imageButton)
        compare(clicks.count, 2)
        compare(imageButton.on, wasOn)
        imageButton.latching = false
    }

    function test_buttonLatching() {
        button.latching = true
        button.driver.setValue(false)
        mousePress(button)
        mouseRelease(button, -40, -40)
        compare(button.on, false)
        mouseClick(button)
        compare(button.on, true)
        button.latching = false
        mousePress(button)
        compare(button.on, true)
        mouseRelease(button, -40, -40)
        compare(button.on, false)
        button.latching = true
    }

    function test_meterBlend() {
        compare(meter.redLevel, 0.7)
        compare(meter.gradientHeight, 0.05)
        fuzzyCompare(meter.redEnd, 0.25, 1e-9)
        fuzzyCompare(meter.yellowStart, 0.35, 1e-9)
    }

    function test_ledColours_data() {
        var names = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white", "black"]
        return names.map(function(n, i) { return { tag: String(i), value: i, colour: n } })
    }
    function test_ledColours(d) {
        led.driver = { integerValue: d.value }
        verify(Qt.colorEqual(led.ledColor, d.colour))
        led.driver = null
        verify(Qt.colorEqual(led.ledColor, "red"))
    }

    Component { id: listItemComponent; ListItem { width: 0; itemDescription: "x" } }
    Component { id: panelComponent; Panel { width: 0; height: 40 } }
    Component { id: panComponent; PanBase { width: 50; height: 0 } }
    function test_zeroSizeRequestsNoPicture_data() {
        return [
            { tag: "ListItem", component: listItemComponent },
            { tag: "Panel", component: panelComponent },
            { tag: "PanBase", component: panComponent }
        ]
    }
    function test_zeroSizeRequestsNoPicture(d) {
        var object = d.component.createObject(root)
        var picture = findChild(object, "background") || findChild(object, "base")
        verify(picture)
        compare(String(picture.source), "")
        object.destroy()
    }

    Component { id: netFaderComponent; TBNetFader {} }
    function test_netFaderMakesOneNetObject() {
        var before = testSupport.handlesInUse()
        var unnamed = netFaderComponent.createObject(root)
        unnamed.driver.setValue(0.7)
        compare(testSupport.handlesInUse(), before)
        var named = netFaderComponent.createObject(root, { netObjectName: "SM Kit Test Fader" })
        verify(testSupport.hasNetObject("SM Kit Test Fader"))
        compare(testSupport.handlesInUse(), before + 1)
        unnamed.destroy()
        named.destroy()
    }

    Component { id: netMeterComponent; TBNetFactoryMeter {} }
    function test_netMeterRange_data() {
        return [
            { tag: "no alignment", alignment: 0, bottom: -7680, top: 4608 },
            { tag: "aligned", alignment: 256, bottom: -7936, top: 4352 }
        ]
    }
    function test_netMeterRange(d) {
        var meter = netMeterComponent.createObject(root, { analogueAllignment: d.alignment })
        var driver = meter.driverAlias
        compare(driver.bottomOfMeter, d.bottom)
        compare(driver.topOfMeter, d.top)
        compare(driver.attackStep, 32767)
        compare(driver.decayStep, -384)
        compare(meter.min, d.bottom)
        compare(meter.max, d.top)
        meter.destroy()
    }

    Component {
        id: netLabelledComponent
        TBNetLabelledRotary {}
    }
    function test_netLabelledRotaryLabel() {
        var rotary = netLabelledComponent.createObject(root)
        rotary.tbCCFormat.tbCCType = 1 // GAIN_OFFSET_DB
        rotary.tbCCFormat.decimalPlaces = 1
        rotary.rotaryDriver.networkValue = 0x8000 + 384
        compare(rotary.textLabelAlias.text, "1.5 dB")
        rotary.destroy()
    }
}
