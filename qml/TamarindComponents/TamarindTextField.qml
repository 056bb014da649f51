import QtQuick 2.15
import QtQuick.Controls 2.15

// A one-line text field for the 30-px rows of the pages and dialogs. The
// style's field is 48 px high: it pads 8 px above and 16 px below the line
// and draws its underline 8 px into the lower padding. Set to a row's height
// it leaves a few pixels for a line of the application's default font, and
// an input whose line does not fit scrolls it up to keep the cursor's bottom
// in view, so only the lower half of each glyph showed. This one writes in
// the 14-px font of the dialogs' labels and pads the line so that it fits
// any height from 26 px, the underline along the bottom edge.
//
// While it is not being edited, a text too long for the field shows from its
// start: a field keeps its cursor (and so its scroll) where the last edit or
// a new text left it, at the end.
TextField {
    id: field
    font.pixelSize: 14
    topPadding: 4
    bottomPadding: 8
    onActiveFocusChanged: if (!activeFocus) field.cursorPosition = 0
    onTextChanged: if (!activeFocus) field.cursorPosition = 0
}
