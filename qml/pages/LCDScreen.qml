import QtQuick 2.15

// One simulated controller screen, drawn from a cQtSignalSlotLCDScreenDriver
// (driver); black without one.
Rectangle {
    id: screen
    property var driver: null

    width: 60
    height: 60
    color: driver ? driver.getLCDDefaultColour() : "black"
    radius: width * 0.05
}
