#pragma once
// QML registration of the parametric-EQ graph, its band items, scale
// labels and the path element that hands curves to QML shapes: "TBQml" 2.0
// PEQQmlBackEnd, PEQQmlBand and the uncreatable PEQScaleText and
// PEQQmlBandBase; "Tamarind" 1.0 PathPainterPath (a QML file on Qt Quick's
// PathMultiline) with its source PathPainterPathSource. Needs the
// components resource (RegisterQmlSupportTypes initialises it).

void RegisterPEQGraphTypes();
