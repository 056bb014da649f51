import QtQuick 2.15
import QtQuick.Controls 2.15

// A tab bar without background; tab labels keep their mixed case.
TabBar {
    background: Item {}
    font.capitalization: Font.MixedCase
}
