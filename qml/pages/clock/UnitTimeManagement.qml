import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Controls.Styles 1.4 as Styles1
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The unit's clock beside the computer's: step it by an hour, sync it, or
// set a picked date and time. The unit is asked every 200 ms while shown.
Item {
    id: page
    readonly property var clock: systemManager.dateTimeManager
    property var rootWindow: null

    implicitWidth: 680
    implicitHeight: 400

    onVisibleChanged: {
        if (clock)
            clock.liveUpdatesActive = visible
        // The result belongs to the opening that asked for the change: a
        // new opening starts without one, and a check still waiting when
        // the page closes is dropped.
        resultTimer.stop()
        changeResult = ""
    }
    Component.onCompleted: if (clock) clock.liveUpdatesActive = visible
    onClockChanged: if (clock) clock.liveUpdatesActive = visible

    // What the user is told after asking for a new unit time: a unit whose
    // clock cannot be set (a desktop's in-process or headless unit keeps
    // the computer's time) answers with its old time.
    property real expectedUnitTime: 0
    property string changeResult: ""
    readonly property int resultDelay: 2000
    function unitTime() {
        return clock ? new Date(clock.year, clock.month - 1, clock.day, clock.hour, clock.minute, clock.second).getTime() : 0
    }
    function expectUnitTime(ms) {
        expectedUnitTime = ms + resultDelay
        changeResult = ""
        resultTimer.restart()
    }
    Timer {
        id: resultTimer
        objectName: "resultTimer"
        interval: page.resultDelay
        onTriggered: page.changeResult = Math.abs(page.unitTime() - page.expectedUnitTime) < 30000
                     ? "Unit time changed"
                     : "The unit kept its time: its clock cannot be set from this computer"
    }

    function twoDigits(n) { return (n < 10 ? "0" : "") + n }
    function numbers(count) {
        var list = []
        for (var i = 0; i < count; ++i)
            list.push(twoDigits(i))
        return list
    }

    // Centred in the page, with the result of a change under it: the
    // result moves nothing when it shows.
    Column {
        id: content
        objectName: "unitTimeContent"
        anchors.centerIn: parent
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Unit Time"; color: "white"; font.pixelSize: 20
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            Text {
                objectName: "localTimeText"
                text: "Local time: " + (page.clock ? page.clock.localTimeString : "")
                color: "white"; font.pixelSize: 16
            }
            Text {
                objectName: "unitTimeText"
                text: "Unit  time: " + (page.clock ? page.clock.unitTimeString : "")
                color: "white"; font.pixelSize: 16
            }
        }
        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 2
            spacing: 12
            TamarindButton {
                objectName: "minusHourButton"
                width: 180; height: 40
                text: "Unit Time -1Hr"
                onClicked: if (page.clock) {
                    page.expectUnitTime(page.unitTime() - 3600000)
                    page.clock.adjustUnitTimeByHours(-1)
                }
            }
            TamarindButton {
                objectName: "plusHourButton"
                width: 180; height: 40
                text: "Unit Time +1Hr"
                onClicked: if (page.clock) {
                    page.expectUnitTime(page.unitTime() + 3600000)
                    page.clock.adjustUnitTimeByHours(1)
                }
            }
            TamarindButton {
                objectName: "syncButton"
                width: 180; height: 40
                text: "Sync Unit Time"
                onClicked: {
                    if (page.rootWindow && typeof page.rootWindow.openConfirmSyncTime === "function") {
                        page.rootWindow.timeMismatchDetected = false
                        page.rootWindow.openConfirmSyncTime()
                    }
                }
            }
            TamarindButton {
                objectName: "editButton"
                width: 180; height: 40
                text: "Edit Unit Time"
                onClicked: editor.open()
            }
        }
    }
    Text {
        objectName: "timeChangeResult"
        anchors.top: content.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(640, page.width)
        visible: text.length > 0
        text: page.changeResult
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: "white"; font.pixelSize: 15
    }

    TamarindPopup {
        id: editor
        objectName: "timeEditor"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 600; height: 700
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        onOpened: {
            if (!page.clock)
                return
            calendar.selectedDate = new Date(page.clock.year, page.clock.month - 1, page.clock.day)
            hourCombo.currentIndex = page.clock.hour
            minuteCombo.currentIndex = page.clock.minute
            secondCombo.currentIndex = page.clock.second
        }
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text { text: "Edit Unit Time"; color: "white"; font.pixelSize: 20 }
            Controls1.Calendar {
                id: calendar
                objectName: "calendar"
                width: 400; height: 320
                // In the application's dark colours; the title bar is tall
                // enough for the month's name whole.
                style: Styles1.CalendarStyle {
                    gridVisible: false
                    background: Rectangle {
                        color: TamarindEnums.background
                        border.color: TamarindEnums.tintMid
                        radius: 3
                    }
                    navigationBar: Item {
                        height: 44
                        TamarindButton {
                            objectName: "previousMonth"
                            anchors.left: parent.left; anchors.leftMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40; height: 32
                            text: "<"
                            onClicked: control.showPreviousMonth()
                        }
                        Text {
                            objectName: "monthTitle"
                            anchors.centerIn: parent
                            text: styleData.title
                            color: "white"; font.pixelSize: 18
                        }
                        TamarindButton {
                            objectName: "nextMonth"
                            anchors.right: parent.right; anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40; height: 32
                            text: ">"
                            onClicked: control.showNextMonth()
                        }
                    }
                    dayOfWeekDelegate: Item {
                        implicitHeight: 26
                        Text {
                            anchors.centerIn: parent
                            text: control.__locale.dayName(styleData.dayOfWeek, control.dayOfWeekFormat)
                            color: TamarindEnums.plainBright; font.pixelSize: 13
                        }
                    }
                    dayDelegate: Rectangle {
                        color: styleData.selected ? TamarindEnums.tintMid : "transparent"
                        radius: 3
                        Text {
                            anchors.centerIn: parent
                            text: styleData.date.getDate()
                            color: styleData.visibleMonth ? "white" : TamarindEnums.plainDark
                            font.pixelSize: 14
                        }
                    }
                }
            }
            Text {
                text: "Day: " + calendar.selectedDate.getDate() + "   Month: " + (calendar.selectedDate.getMonth() + 1)
                      + "   Year: " + calendar.selectedDate.getFullYear()
                color: "white"; font.pixelSize: 16
            }
            Row {
                spacing: 8
                Text { text: "Time: "; color: "white"; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
                TamarindComboBox { id: hourCombo; width: 60; height: 36; columns: 6; model: page.numbers(24) }
                TamarindComboBox { id: minuteCombo; width: 60; height: 36; columns: 10; model: page.numbers(60) }
                TamarindComboBox { id: secondCombo; width: 60; height: 36; columns: 10; model: page.numbers(60) }
            }
            TamarindOKCancel {
                onOk: {
                    if (page.clock)
                        page.expectUnitTime(new Date(calendar.selectedDate.getFullYear(), calendar.selectedDate.getMonth(),
                                                     calendar.selectedDate.getDate(), hourCombo.currentIndex,
                                                     minuteCombo.currentIndex, secondCombo.currentIndex).getTime())
                    if (page.clock)
                        page.clock.setUnitDateTime(calendar.selectedDate.getFullYear(), calendar.selectedDate.getMonth() + 1,
                                                   calendar.selectedDate.getDate(), hourCombo.currentIndex,
                                                   minuteCombo.currentIndex, secondCombo.currentIndex)
                    editor.close()
                }
                onCancel: editor.close()
            }
        }
    }
}
