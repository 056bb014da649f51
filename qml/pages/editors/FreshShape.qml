import QtQuick 2.15
import QtQuick.Window 2.15

// Holds the Shape declared inside it only while this item is in a window
// (and shapeWanted): the Shape is made afresh each time the item comes back
// to one, as a pop-up's items do each time it opens again. Geometry goes on
// this item; the Shape takes its size. (A loader's properties are in scope
// inside what it loads: these two have names no page uses.)
//
// A Shape kept across that is unsafe under the software renderer: its
// node goes with the window, and the new node the Shape makes on its
// return is taken for the old one whenever the allocator hands it the old
// one's address. The renderer then leaves the new node's list of paths
// empty, draws nothing, and the next change of a path writes past that
// list, in the middle of the scene graph's sync.
Loader {
    property bool shapeWanted: true
    default property Component shapeComponent

    active: shapeWanted && Window.window !== null
    sourceComponent: shapeComponent
}
