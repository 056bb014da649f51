#pragma once
// The one rule for a typed IPv4 address, shared by the manager's pages and
// the unit: four dotted decimal numbers of 0-255, the last at most 254 (255
// would be a broadcast on the usual /24 networks).

#include <QString>

namespace nIPAddressRule
{
bool IsIPAddressValid(const QString& address);
}
