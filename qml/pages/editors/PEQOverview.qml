import QtQuick 2.15
import TBQml 2.0

// A strip's small parametric-EQ graph: the combined curve of all eight
// bands, no scale and no handles. Every band the driver announces has its
// item here, so that the curve follows each band's moves.
PEQTamarind {
    overviewMode: true
    bandList: [
        PEQQmlBand { bandColour: "white" },
        PEQQmlBand { bandColour: "blue" },
        PEQQmlBand { bandColour: "yellow" },
        PEQQmlBand { bandColour: "red" },
        PEQQmlBand { bandColour: "grey" },
        PEQQmlBand { bandColour: "pink" },
        PEQQmlBand { bandColour: "cyan" },
        PEQQmlBand { bandColour: "orange" }
    ]
}
