import QtQuick 2.15
import QtTest 1.2

// The root of a component test: the root-page functions the components
// call (hover and press records, window size and mapping) and a stand-in
// for the manager object.
TestCase {
    id: root
    width: 800
    height: 600
    visible: true
    when: windowShown

    property var tamarindHoveredComponent: null
    property var tamarindPressedComponent: null
    property real windowWidth: 800
    property real windowHeight: 600

    function tamarindComponentSetHovered(component) {
        if (tamarindHoveredComponent && tamarindHoveredComponent !== component)
            tamarindHoveredComponent.cancelHovered()
        tamarindHoveredComponent = component
    }
    function tamarindComponentCancelHovered(component) {
        if (tamarindHoveredComponent === component)
            tamarindHoveredComponent = null
    }
    function tamarindComponentSetPressed(component) {
        if (tamarindPressedComponent && tamarindPressedComponent !== component)
            tamarindPressedComponent.cancelPressed()
        tamarindPressedComponent = component
    }
    function tamarindComponentCancelPressed(component) {
        if (tamarindPressedComponent === component)
            tamarindPressedComponent = null
    }
    function mainWindowWidth() { return windowWidth }
    function mainWindowHeight() { return windowHeight }
    function mapToMainWindow(item, x, y) { return item.mapToItem(root, x, y) }

    property QtObject systemManager: QtObject {
        signal forceCloseAllPopups()
        property bool shiftKeyDown: false
        property bool controlKeyDown: false
        property string version: "V1.03 - Rev. 62957"
        function isIPAddressValid(address) {
            var parts = String(address).split(".")
            if (parts.length !== 4)
                return false
            for (var i = 0; i < 4; ++i) {
                if (!/^[0-9]{1,3}$/.test(parts[i]) || Number(parts[i]) > 255)
                    return false
            }
            return true
        }
    }
}
