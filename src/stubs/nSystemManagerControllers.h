#pragma once
// The kinds of wall controller and GPIO interface the application manages.
// QML knows the enumeration as SystemManagerControllers.

#include <QObject>

namespace nSystemManagerControllers
{
Q_NAMESPACE
enum eControllerType {
    WC1_TYPE = 0,
    WC6_TYPE = 1,
    WC8_TYPE = 2,
    WCG8_TYPE = 3,
    INTERNAL_GPIO_TYPE = 4,
    WCGPIO_TYPE = 5
};
Q_ENUM_NS(eControllerType)
} // namespace nSystemManagerControllers
