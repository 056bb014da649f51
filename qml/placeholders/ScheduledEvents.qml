import QtQuick 2.15

// Empty until its page is built.
Item {
}
