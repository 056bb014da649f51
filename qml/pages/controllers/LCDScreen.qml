import QtQuick 2.15

// One simulated controller screen, drawn from a cQtSignalSlotLCDScreenDriver
// (driver); black without one. Sizes are fractions of the screen: a north
// area (top 25 %), the middle (50 %) with two lines and the east bars at the
// right, and a south area (bottom 25 %). Every text is the unit's and is
// drawn as plain text, whole: the lines and buttons span the screen but for
// a margin of 5 % each side (the middle lines stop short of the east bars),
// and a text wider than its place is drawn smaller.
Rectangle {
    id: screen
    property QtObject driver: null
    // Scales the slider's title, margins and marks and the meter's right
    // margin.
    property real scaling: 1

    readonly property bool hasDriver: driver !== null && driver !== undefined
    readonly property color defaultColour: hasDriver ? driver.getLCDDefaultColour() : "black"

    width: 60
    height: 60
    color: defaultColour
    radius: width * 0.05

    Rectangle {
        id: border
        objectName: "lcdBorder"
        anchors.fill: parent
        visible: screen.hasDriver
        radius: 2
        color: screen.hasDriver ? screen.driver.borderColour : "black"

        Rectangle {
            id: inner
            anchors.centerIn: parent
            width: parent.width - 4
            height: parent.height - 4
            color: screen.defaultColour
            radius: width * 0.25

            // Square off the bottom-left and top-right corners, so only the
            // top-left and bottom-right ones show rounded.
            Rectangle {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                width: inner.width - inner.radius
                height: inner.height - inner.radius
                radius: 2
                color: screen.defaultColour
            }
            Rectangle {
                anchors.right: parent.right
                anchors.top: parent.top
                width: inner.width - inner.radius
                height: inner.height - inner.radius
                radius: 2
                color: screen.defaultColour
            }
        }
    }

    Item {
        id: content
        anchors.fill: parent
        visible: screen.hasDriver

        Item {
            id: north
            width: parent.width
            height: parent.height * 0.25

            LCDTextWidget {
                objectName: "northTextWidget"
                visible: screen.hasDriver && screen.driver.northWidgetType === 0
                width: screen.width * 0.9
                height: screen.height * 0.2
                anchors.horizontalCenter: parent.horizontalCenter
                y: north.height * 0.15
                text: screen.hasDriver ? screen.driver.northText : ""
            }
            LCDButtonWidget {
                objectName: "northButtonWidget"
                visible: screen.hasDriver && screen.driver.northWidgetType === 1
                width: screen.width * 0.9
                height: screen.height * 0.2
                radius: width * 0.05
                anchors.horizontalCenter: parent.horizontalCenter
                y: north.height * 0.15
                offColour: screen.hasDriver ? screen.driver.northButtonWidgetOffColour : "grey"
                onColour: screen.hasDriver ? screen.driver.northButtonWidgetOnColour : "grey"
                buttonState: screen.hasDriver && screen.driver.northButtonWidgetState
                text: screen.hasDriver ? screen.driver.northText : ""
            }
        }

        Item {
            id: middle
            y: parent.height * 0.25
            width: parent.width
            height: parent.height * 0.5
            // Where the two lines end: before the east bars when they show.
            readonly property real textRight: east.type !== 0 ? east.x - 2 * screen.scaling
                                                              : width - screen.width * 0.05

            Text {
                id: midText1
                objectName: "midAreaText1"
                x: screen.width * 0.05
                y: 0
                width: Math.max(1, middle.textRight - x)
                text: screen.hasDriver ? screen.driver.midAreaText1 : ""
                textFormat: Text.PlainText
                color: "white"
                font.family: "Arial Narrow"
                font.pixelSize: Math.max(1, screen.height * 0.125)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 1
            }
            Text {
                objectName: "midAreaText2"
                x: screen.width * 0.05
                width: Math.max(1, middle.textRight - x)
                anchors.top: midText1.bottom
                text: screen.hasDriver ? screen.driver.midAreaText2 : ""
                textFormat: Text.PlainText
                color: "white"
                font.family: "Arial Narrow"
                font.pixelSize: Math.max(1, screen.height * 0.19)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 1
            }

            Item {
                id: east
                objectName: "eastColumn"
                readonly property int type: screen.hasDriver ? screen.driver.eastWidgetType : 0
                anchors.right: parent.right
                anchors.rightMargin: 2 * screen.scaling
                width: parent.width * 0.15
                height: parent.height

                Row {
                    anchors.right: parent.right
                    height: parent.height
                    LCDFaderWidget {
                        objectName: "eastFader"
                        visible: east.type === 2 || east.type === 3
                        width: east.width * 0.4
                        height: parent.height
                        value: screen.hasDriver ? screen.driver.eastFaderWidgetValue : 0
                    }
                    LCDMeterWidget {
                        objectName: "eastMeter"
                        visible: east.type === 1 || east.type === 3
                        width: east.width * 0.2
                        height: parent.height
                        maskColour: screen.defaultColour
                        value: screen.hasDriver ? screen.driver.eastMeterWidgetValue : 0
                    }
                }
            }
        }

        Item {
            id: south
            readonly property int type: screen.hasDriver ? screen.driver.southWidgetType : 0
            y: parent.height * 0.75
            width: parent.width
            height: parent.height * 0.25

            LCDTextWidget {
                objectName: "southTextWidget"
                visible: south.type === 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: screen.width * 0.05
                anchors.rightMargin: screen.width * 0.05
                anchors.bottom: parent.bottom
                anchors.bottomMargin: south.height * 0.15
                height: screen.height * 0.2
                text: screen.hasDriver ? screen.driver.southText : ""
                alignment: screen.hasDriver ? screen.driver.southTextAlignment : 0
            }
            LCDButtonWidget {
                objectName: "southButtonWidget"
                visible: south.type === 1
                width: screen.width * 0.9
                height: screen.height * 0.2
                radius: width * 0.05
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: south.height * 0.15
                offColour: screen.hasDriver ? screen.driver.southButtonWidgetOffColour : "grey"
                onColour: screen.hasDriver ? screen.driver.southButtonWidgetOnColour : "grey"
                buttonState: screen.hasDriver && screen.driver.southButtonWidgetState
                text: screen.hasDriver ? screen.driver.southText : ""
            }
            LCDHorizontalSliderWidget {
                objectName: "southGainWidget"
                visible: south.type === 2
                width: screen.width * 0.6
                height: screen.height * 0.3
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: south.height * 0.15
                title: "Gain"
                fillColour: "red"
                scaling: screen.scaling
                value: screen.hasDriver ? screen.driver.southGainWidgetValue : 0
            }
            LCDHorizontalSliderWidget {
                objectName: "southPanWidget"
                visible: south.type === 3
                width: screen.width * 0.6
                height: screen.height * 0.3
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: south.height * 0.15
                title: "Pan"
                fillColour: "yellow"
                centreZero: true
                scaling: screen.scaling
                value: screen.hasDriver ? screen.driver.southPanWidgetValue : 0
            }
        }
    }
}
