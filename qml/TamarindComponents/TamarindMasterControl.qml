import QtQuick 2.15

// Gangs the members that name it: while Control is held over one member,
// values set on it pass to the others.
Item {
    id: master
    signal masterActiveCleared()
    signal masterRealChanged(real masterValue)
    signal masterIntChanged(int masterValue)
    signal masterBoolChanged(bool masterValue)

    property bool anyChildHovered: false
    readonly property bool masterActive: anyChildHovered
                                         && (typeof systemManager !== "undefined" && systemManager
                                             ? !!systemManager.controlKeyDown : false)

    function setRealValue(v) {
        if (masterActive)
            masterRealChanged(v)
    }
    function setIntValue(v) { masterIntChanged(v) }
    function setBoolValue(v) { masterBoolChanged(v) }
    function childHoveredChanged(hovered) {
        if (hovered) {
            anyChildHovered = true
        } else {
            anyChildHovered = false
            masterActiveCleared()
        }
    }
}
