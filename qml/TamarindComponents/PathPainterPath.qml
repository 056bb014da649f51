import QtQuick 2.15
import Tamarind 1.0

// A path element that draws a graph's QPainterPathWrapper inside a
// ShapePath: each subpath of the wrapper's path becomes one polyline
// (starting with a move to its first point), so the shape's stroke, fill
// and gradient apply as to any other path element.
PathMultiline {
    id: element
    property QtObject path: null
    readonly property QtObject source: PathPainterPathSource {
        path: element.path
    }
    paths: source.polylines
}
