#pragma once
// Display texts of the Tandem-link product types, link locations, device
// positions and card types.

#include "cLariatStatusManager.h"

#include <QString>

namespace LariatUtils
{
QString GetRBUnitTypeString(ULONG productType);
QString GetLariatLocationString(ULONG location);
QString GetLariatDeviceString(ULONG device);
QString GetLariatPortDescription(ULONG location, ULONG device);
QString GetLariatCardDescription(UBYTE cardType);
// The I/O port (0 or 1) of an I/O-port location; any other location is
// traced and answers 0.
int GetIOPortNumberForLariatLocation(ULONG location);
} // namespace LariatUtils
