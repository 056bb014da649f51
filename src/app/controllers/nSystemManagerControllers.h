#pragma once
// The kinds of controller the application shows and edits: the four kinds
// of slot of the unit's controller holder (0-3) and the unit's own GPIO and
// level-sensing switches (4, 5). QML knows the enumeration as
// SystemManagerControllers. The values travel in no message; they index
// the tables of the status hub and the slot mirror.

#include <QObject>

namespace nSystemManagerControllers
{
Q_NAMESPACE
enum eControllerType {
    WC_6_TYPE = 0,
    WC_8_TYPE = 1,
    WC_1_TYPE = 2,
    WC_GPIO_TYPE = 3,
    INTERNAL_GPIO_TYPE = 4,
    LEVEL_SENSING_TYPE = 5,
    CONTROL_TYPE_INVALID = 6
};
Q_ENUM_NS(eControllerType)
} // namespace nSystemManagerControllers
