import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0

// A value field over a parameter word: type a value in the unit of its value
// type, drag the field (or its bar), or step it with the keys.
Item {
    id: edit
    signal valueEdited()

    property int valueType: TamarindEnums.Raw
    property var driver: null
    property int valueUWORD: driver ? driver.networkValue : 0
    property int minUWORD: driver ? driver.min : 0
    property int maxUWORD: driver ? driver.max : 65535
    property bool zeroAtMin: (driver && driver.zeroAtMin !== undefined) ? !!driver.zeroAtMin : false
    property bool zeroInfAtMax: (driver && driver.zeroInfAtMax !== undefined) ? !!driver.zeroInfAtMax : false
    property real pixelSize: Math.max(6, (height - barWidth) / 2)
    property real conversionOffset: 0
    property string gainUnitString: " dB"
    property real delayTemperature: 0
    property real fullRangePixels: 512
    property int horizontalAlignment: TextInput.AlignHCenter
    property int verticalAlignment: TextInput.AlignVCenter
    property var clampMinUWORD: null
    property var clampMaxUWORD: null
    readonly property bool inFocus: activeFocus || input.activeFocus
    property bool showBar: true
    readonly property real barWidth: showBar ? Math.max(5, height / 5) : 0
    property bool isHovered: false
    property real rawSubtracted: 0
    property real rawDivided: 1
    property bool editable: true
    readonly property alias textInput: input

    implicitWidth: 120
    implicitHeight: 50

    // Drag state.
    property bool _dragging: false
    property int _pressWord: 0
    property real _pressX: 0
    property real _pressY: 0
    property bool _xStarted: false
    property bool _yStarted: false
    property real _xOrigin: 0
    property real _yOrigin: 0

    readonly property bool _isAttack: minUWORD >= 0x8000

    function _options() {
        return {
            conversionOffset: conversionOffset,
            gainUnitString: gainUnitString,
            delayTemperature: delayTemperature,
            rawSubtracted: rawSubtracted,
            rawDivided: rawDivided,
            // Typed metres and feet use the page's delay temperature.
            temperature: (typeof temperatureCelsius !== "undefined") ? temperatureCelsius : delayTemperature,
            isAttack: _isAttack
        }
    }

    function stringFromUWORD(u) { return TamarindEnums.textForUWORD(valueType, u, _options()) }
    function parsedNumberToUWORD(p) { return TamarindEnums.uwordForNumber(valueType, p, _options()) }
    function stepSizeForType() { return TamarindEnums.fieldStepForType(valueType) }
    function realFromUWORD(u) { return _typedNumber(stringFromUWORD(u).toLowerCase()) }

    // The number of a trimmed, lower-case text in the type's shown unit
    // (unit suffixes applied); NaN when it does not start with a number.
    function _typedNumber(t) {
        var p = parseFloat(t)
        if (!isFinite(p))
            return NaN
        if (valueType === TamarindEnums.Frequency && (t.indexOf("khz") >= 0 || /k$/.test(t)))
            p *= 1000
        else if (valueType === TamarindEnums.SecondsFrames && t.indexOf("ms") >= 0)
            p /= 1000
        else if (valueType === TamarindEnums.TBTime) {
            if (t.indexOf("ms") >= 0)
                p /= 1000
            else if (t.indexOf("us") >= 0 || t.indexOf("\u03bcs") >= 0)
                p /= 1000000
        }
        return p
    }

    // A word at or below the minimum or at or above the maximum, as typed
    // text and drags are limited.
    function _limit(word) {
        if (word <= minUWORD)
            return zeroAtMin ? 0 : minUWORD
        if (word >= maxUWORD)
            return zeroInfAtMax ? 0 : maxUWORD
        return word
    }

    function _clamp(word) {
        if (clampMinUWORD !== null && clampMinUWORD !== undefined && word < clampMinUWORD)
            word = clampMinUWORD
        if (clampMaxUWORD !== null && clampMaxUWORD !== undefined && word > clampMaxUWORD)
            word = clampMaxUWORD
        return word
    }

    function setValueUWORD(word) {
        if (zeroAtMin && word <= minUWORD)
            word = 0
        if (driver)
            driver.networkValue = word
        else
            valueUWORD = word
        valueEdited()
    }

    function _setFromNumber(p) {
        var step = stepSizeForType()
        if (step > 0)
            p = Math.round(p / step) * step
        setValueUWORD(_limit(parsedNumberToUWORD(p)))
    }

    function setValueFromString(text) {
        var t = String(text).trim().toLowerCase()
        if (valueType === TamarindEnums.CompressorRatio) {
            var index = TamarindEnums.compressorRatioToUWORD(t)
            if (index >= 0)
                setValueUWORD(index)
            return
        }
        if (valueType === TamarindEnums.Balance) {
            var negate = false
            if (t.indexOf("l") >= 0) {
                t = t.replace("l", " ")
                negate = true
            } else if (t.indexOf("r") >= 0) {
                t = t.replace("r", " ")
            }
            var b = parseFloat(t)
            if (!isFinite(b))
                return
            b = Math.max(-37, Math.min(37, negate ? -b : b))
            setValueUWORD(Math.round(b) + 37)
            return
        }
        if (zeroAtMin && t.indexOf("-inf") === 0) {
            setValueUWORD(0)
            return
        }
        if (zeroInfAtMax && t.indexOf("inf") === 0) {
            if (driver)
                driver.networkValue = 0
            else
                valueUWORD = 0
            valueEdited()
            return
        }
        if (valueType === TamarindEnums.MinutesSeconds256) {
            // "1m 30.5s", "1m", "2.0s" or a bare number of seconds ("2"),
            // as the field shows and the other time fields take them.
            var m = t.match(/^([0-9]+)\s*m\s*(.*)$/)
            var rest = m ? m[2] : t
            var s = rest.match(/^([0-9]+(?:\.[0-9]*)?|\.[0-9]+)\s*s?$/)
            if (!s && (rest !== "" || !m))
                return
            var minutes = m ? parseInt(m[1]) : 0
            var seconds = s ? parseFloat(s[1]) : 0
            setValueUWORD(Math.round((minutes * 60 + seconds) * 256))
            return
        }
        var p = _typedNumber(t)
        if (isNaN(p))
            return
        _setFromNumber(p)
    }

    function stepMultipleFromString(text, n) {
        var u = valueUWORD
        switch (valueType) {
        case TamarindEnums.PEQWidth:
            if (n > 0)
                setValueUWORD(u < 256 ? 256 : u < 512 ? 512 : 896)
            else
                setValueUWORD(u >= 768 ? 512 : u >= 512 ? 256 : 0)
            return
        case TamarindEnums.Frequency:
        case TamarindEnums.TBTime:
            setValueUWORD(Math.max(minUWORD, Math.min(maxUWORD, u + 450 * n)))
            return
        case TamarindEnums.CompressorRatio:
            setValueUWORD(Math.max(minUWORD, Math.min(maxUWORD, u + n)))
            return
        case TamarindEnums.MillisecondsBallistics: {
            var g = u - 0x8000
            var s = Math.max(1, Math.ceil(Math.abs(n * g * g / (TamarindEnums.ballisticsScale - n * g))))
            var up = g < 0 ? n > 0 : n < 0
            setValueUWORD(Math.max(minUWORD, Math.min(maxUWORD, up ? u + s : u - s)))
            return
        }
        case TamarindEnums.Balance:
            // From either side of the centre, whatever the shown "L"/"R" text.
            setValueUWORD(_limit(Math.max(0, Math.min(74, u + n))))
            return
        case TamarindEnums.MinutesSeconds256:
            // No word conversion of the shown text: these fields are typed.
            return
        }
        var t = String(text).trim().toLowerCase()
        var p
        if (zeroAtMin && t.indexOf("-inf") === 0)
            p = realFromUWORD(minUWORD)
        else if (zeroInfAtMax && t.indexOf("inf") === 0)
            p = realFromUWORD(maxUWORD)
        else
            p = _typedNumber(t)
        if (isNaN(p))
            return
        var step = stepSizeForType()
        if (step > 0)
            p = Math.round(p / step) * step + n * step
        else
            p += n
        setValueUWORD(_limit(parsedNumberToUWORD(p)))
    }

    function stepMultiple(n) {
        stepMultipleFromString(input.text, n)
        valueEdited()
    }
    function stepUp() { stepMultiple(1) }
    function stepDown() { stepMultiple(-1) }

    function _restoreText() {
        input.text = Qt.binding(function() { return edit.stringFromUWORD(edit.valueUWORD) })
    }

    // Word for a drag of d pixels (right and up positive) from the press.
    function _dragWord(d) {
        if (valueType !== TamarindEnums.MillisecondsBallistics) {
            var rate = Math.max(0.33, (maxUWORD - minUWORD) / fullRangePixels)
            return Math.floor(_pressWord + d * rate + 0.5)
        }
        var k = TamarindEnums.ballisticsScale
        var time, timeRate
        if (!_isAttack) {
            time = k / (0x8000 - _pressWord)
            timeRate = Math.max(0.33, (k / (0x8000 - maxUWORD) - k / (0x8000 - minUWORD)) / fullRangePixels)
            time = Math.floor(time + d * timeRate + 0.5)
            return time < 1 ? minUWORD : 0x8000 - Math.floor(k / time + 0.5)
        }
        time = k / (_pressWord - 0x8000)
        timeRate = Math.max(0.33, (k / (minUWORD - 0x8000) - k / (maxUWORD - 0x8000)) / fullRangePixels)
        time = Math.floor(time + d * timeRate + 0.5)
        return time < 1 ? maxUWORD : Math.floor(k / time + 0.5) + 0x8000
    }

    readonly property real _barFraction: {
        if (!driver)
            return 0
        if (zeroInfAtMax && valueUWORD === 0)
            return 1
        if (maxUWORD === minUWORD)
            return 0
        if (valueType === TamarindEnums.MillisecondsBallistics) {
            var k = TamarindEnums.ballisticsScale
            var f = _isAttack
                ? (k / (valueUWORD - 0x8000) - k / (maxUWORD - 0x8000)) / (k / (minUWORD - 0x8000) - k / (maxUWORD - 0x8000))
                : (k / (0x8000 - valueUWORD) - k / (0x8000 - minUWORD)) / (k / (0x8000 - maxUWORD) - k / (0x8000 - minUWORD))
            return isFinite(f) ? Math.max(0, Math.min(1, f)) : 0
        }
        return Math.max(0, Math.min(1, (Math.max(minUWORD, valueUWORD) - minUWORD) / (maxUWORD - minUWORD)))
    }

    onClampMinUWORDChanged: if (clampMinUWORD !== null && clampMinUWORD !== undefined && valueUWORD < clampMinUWORD) setValueUWORD(clampMinUWORD)
    onClampMaxUWORDChanged: if (clampMaxUWORD !== null && clampMaxUWORD !== undefined && valueUWORD > clampMaxUWORD) setValueUWORD(clampMaxUWORD)
    onValueTypeChanged: _restoreText()
    onVisibleChanged: {
        if (!visible) {
            isHovered = false
            focus = false
            input.focus = false
        }
    }

    Keys.onEscapePressed: {
        if (_dragging) {
            _dragging = false
            setValueUWORD(_pressWord)
        }
    }
    Keys.onUpPressed: stepMultiple(1)
    Keys.onDownPressed: stepMultiple(-1)
    Keys.onPressed: {
        if (event.key === Qt.Key_PageUp) { stepMultiple(5); event.accepted = true }
        else if (event.key === Qt.Key_PageDown) { stepMultiple(-5); event.accepted = true }
    }

    Rectangle {
        anchors.fill: parent
        color: TamarindEnums.background
        border.color: (edit.inFocus || edit.isHovered) ? TamarindEnums.tintMid : TamarindEnums.tintDark
    }

    DoubleClickThief {
        anchors.fill: parent
        onDoubleClicked: {
            if (!edit.editable)
                return
            input.forceActiveFocus()
            input.selectAll()
        }

        TextInput {
            id: input
            x: 2
            width: parent.width - 4
            height: parent.height - edit.barWidth
            text: edit.stringFromUWORD(edit.valueUWORD)
            color: "white"
            clip: true
            maximumLength: 10
            readOnly: !edit.editable
            selectByMouse: true
            selectionColor: TamarindEnums.selectedTextBackground
            selectedTextColor: TamarindEnums.selectedTextColour
            horizontalAlignment: edit.horizontalAlignment
            verticalAlignment: edit.verticalAlignment
            // A text wider than the field scrolls to its end and hides its
            // start (a gain's minus sign): the font shrinks until it all
            // fits, with room for the cursor and a pixel of rounding.
            font.pixelSize: Math.max(1, Math.min(edit.pixelSize,
                                                 Math.floor(edit.pixelSize * (width - 3)
                                                            / Math.max(1, fullWidth.advanceWidth))))
            activeFocusOnPress: false
            onEditingFinished: {
                if (activeFocus || edit._editing) {
                    edit._editing = false
                    edit.setValueFromString(text)
                    edit._restoreText()
                    focus = false
                }
            }
            Keys.onEscapePressed: {
                edit._editing = false
                edit._restoreText()
                focus = false
            }
            Keys.onUpPressed: edit.stepMultiple(1)
            Keys.onDownPressed: edit.stepMultiple(-1)

            TextMetrics {
                id: fullWidth
                font.family: input.font.family
                font.pixelSize: edit.pixelSize
                text: input.text
            }
        }

        MouseArea {
            id: mouseArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: !input.activeFocus
            onEntered: edit.isHovered = true
            onExited: edit.isHovered = false
            onPressed: {
                edit.forceActiveFocus()
                var word = edit.valueUWORD
                if (word < edit.minUWORD) {
                    if (edit.zeroInfAtMax)
                        word = edit.maxUWORD
                    else if (edit.zeroAtMin)
                        word = edit.minUWORD
                }
                edit._pressWord = word
                edit._pressX = mouse.x
                edit._pressY = mouse.y
                edit._xStarted = false
                edit._yStarted = false
                edit._dragging = edit.showBar
            }
            onPositionChanged: {
                if (!edit._dragging || !pressed)
                    return
                if (!edit._xStarted && Math.abs(mouse.x - edit._pressX) > 2) {
                    edit._xStarted = true
                    edit._xOrigin = mouse.x
                }
                if (!edit._yStarted && Math.abs(mouse.y - edit._pressY) > 2) {
                    edit._yStarted = true
                    edit._yOrigin = mouse.y
                }
                if (!edit._xStarted && !edit._yStarted)
                    return
                var d = (edit._xStarted ? mouse.x - edit._xOrigin : 0)
                      + (edit._yStarted ? edit._yOrigin - mouse.y : 0)
                edit.setValueUWORD(edit._limit(edit._clamp(edit._dragWord(d))))
            }
            onReleased: {
                var moved = edit._xStarted || edit._yStarted
                edit._dragging = false
                if (!moved && edit.editable && mouse.y < edit.height - edit.barWidth) {
                    edit._editing = true
                    input.forceActiveFocus()
                    input.cursorPosition = input.positionAt(mouse.x - input.x, mouse.y)
                }
            }
            onCanceled: edit._dragging = false
        }
    }
    property bool _editing: false

    Rectangle {
        objectName: "bar"
        visible: edit.showBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: edit.barWidth
        color: (edit.inFocus || edit.isHovered) ? TamarindEnums.tintMid : TamarindEnums.tintDark
        Rectangle {
            objectName: "barLit"
            width: edit._barFraction * parent.width
            height: parent.height
            color: TamarindEnums.tintBright
        }
    }
}
