import QtQuick 2.15

// A pop-up's opening: a fade, without the style's zoom. A zoom draws the
// pop-up's text at a new scale in every frame, and the raster engine keeps
// four glyph caches per font: each opening rasterised every glyph again,
// frame by frame, and pushed out the unscaled glyphs that the rest of the
// window draws with.
Transition {
    NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
}
