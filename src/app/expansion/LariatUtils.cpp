/*
 * Turns numeric codes of the Tandem link into display texts, and an I/O location into a port
 * index. The functions keep no state, and an unknown code gets a fallback answer instead of a
 * failure. Location, device and port lookups also trace such a code, while unit and card types
 * fall back silently.
 */
#include "LariatUtils.h"

#include "TBNetTrace.h"

namespace LariatUtils
{
QString GetRBUnitTypeString(ULONG productType)
{
    // Indexed by product type, so the order is part of the meaning: type 1 gives RB168. A new name
    // goes at the end unless the codes move as well.
    static const char* const names[] = {"RB32",   "RB168",  "RB164", "RB Hub", "LB2412",
                                        "LB84",   "LC168",  "SB4816", "RB012", "Tandem Dual Master"};
    if (productType < sizeof(names) / sizeof(names[0]))
        return QString::fromLatin1(names[productType]);
    return QStringLiteral("Unknown");
}

QString GetLariatLocationString(ULONG location)
{
    switch (location) {
    case LARIAT_LOCATION_TANDEM_PORT:
        return QStringLiteral("Tandem Port");
    case LARIAT_LOCATION_IO_PORT_1:
        return QStringLiteral("I/O Port 1");
    case LARIAT_LOCATION_IO_PORT_2:
        return QStringLiteral("I/O Port 2");
    default:
        TRACE_ERR("Invalid Lariat Location");
        return QStringLiteral("Unknown");
    }
}

QString GetLariatDeviceString(ULONG device)
{
    // Also positional: the eight RB entries alternate primary and secondary, so device 5 gives RB
    // 3 Secondary, and 8 and 9 are the hubs.
    static const char* const names[] = {"RB 1 Primary", "RB 1 Secondary", "RB 2 Primary", "RB 2 Secondary",
                                        "RB 3 Primary", "RB 3 Secondary", "RB 4 Primary", "RB 4 Secondary",
                                        "Primary Hub",  "Secondary Hub"};
    if (device < sizeof(names) / sizeof(names[0]))
        return QString::fromLatin1(names[device]);
    TRACE_ERR("Invalid Lariat Port");
    return QStringLiteral("Unknown");
}

// Joins both texts, for example I/O Port 1 RB 2 Primary. Each half falls back to Unknown on its
// own.
QString GetLariatPortDescription(ULONG location, ULONG device)
{
    return QStringLiteral("%1 %2").arg(GetLariatLocationString(location), GetLariatDeviceString(device));
}

QString GetLariatCardDescription(UBYTE cardType)
{
    switch (cardType) {
    case CARD_NOT_FITTED:
        return QStringLiteral("Not Fitted");
    case CARD_MIC_IN:
        return QStringLiteral("C-AIN");
    case CARD_LINE_OUT:
        return QStringLiteral("C-AOUT");
    case CARD_DIGITAL_IN:
        return QStringLiteral("C-DIN");
    case CARD_DIGITAL_OUT:
        return QStringLiteral("C-DOUT");
    case CARD_LINE_OUT_DLX:
        return QStringLiteral("Deluxe Line Out");
    case CARD_MIC_IN_DLX:
        return QStringLiteral("Deluxe Mic Pre");
    // Two card types deliberately share one text, so the type cannot be recovered from it.
    case CARD_RB1608_IO:
    case CARD_RB1608_TYPE2_IO:
        return QStringLiteral("RB168 IO");
    case CARD_RB1604_IO:
        return QStringLiteral("RB164 IO");
    case CARD_RB012:
        return QStringLiteral("RB012 Out");
    default:
        return QStringLiteral("Card not recognised");
    }
}

int GetIOPortNumberForLariatLocation(ULONG location)
{
    if (location == LARIAT_LOCATION_IO_PORT_1)
        return 0;
    if (location == LARIAT_LOCATION_IO_PORT_2)
        return 1;
    // The 0 returned here equals the answer for I/O port 1, so a caller that must tell them apart
    // has to check the location first.
    TRACE_ERR("RB Port is not on an I/O Port");
    return 0;
}
} // namespace LariatUtils
