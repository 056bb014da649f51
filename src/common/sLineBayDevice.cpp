/*
 * Holds the table of line bay devices and answers yes-or-no questions about a product type. The
 * predicates test the type value alone and do not consult the table, so a new product has to be
 * added to the table and to each predicate that should accept it.
 */
#include "sLineBayDevice.h"

// The first value does not identify a row by itself: 0x00 and 0x01 each appear twice, and
// PRODUCT_RB32 and PRODUCT_RB_HUB each cover two rows.
const sLineBayDevice gLineBayDevices[NUMBER_OF_LINE_BAY_DEVICES] = {
    {0x00, "RB-32 Proto", 4, 32, 32, PRODUCT_RB32},
    {0x01, "RB-32", 4, 32, 32, PRODUCT_RB32},
    {0x04, "RB-1608", 2, 16, 8, PRODUCT_RB168},
    {0x0C, "RB-1604", 2, 16, 4, PRODUCT_RB164},
    {0x28, "RB-012", 1, 0, 16, PRODUCT_RB012},
    {0x08, "RB Hub Proto", 0, 128, 128, PRODUCT_RB_HUB},
    {0x09, "RB Hub", 0, 128, 128, PRODUCT_RB_HUB},
    {0x00, "PNX-LB2412", 3, 24, 12, PRODUCT_LB2412},
    {0x01, "PNX-LB84", 1, 8, 4, PRODUCT_LB84},
    {0x02, "PNX-LC168", 2, 16, 8, PRODUCT_LC168},
    {0x30, "SB4816", 4, 48, 16, PRODUCT_SB4816},
    {0xFC, "SB-DualMaster", 4, 128, 128, PRODUCT_TANDEM_DUAL_MASTER},
    {0xFE, "RB-DualMaster", 4, 32, 32, PRODUCT_RB_DUAL_MASTER},
    {0xFD, "rivet-DualMaster", 4, 64, 64, PRODUCT_RIVET_DUAL_MASTER},
};

// The card type is the index into names, so the order must stay as it is. Type 18 gives "Invalid",
// while 19 and above fall outside the array and give "Invalid Card ID".
const char* GetCardDescriptionString(UBYTE cardType)
{
    static const char* const names[] = {"Not Fitted",      "Mic In",           "Line Out",
                                        "Digital In",      "Digital Out",      "Mic In DLX -Old",
                                        "Line Out DLX",    "Mic In DLX",       "Reserved",
                                        "RB1608 IO",       "RB1604 IO",        "SB4816 IO",
                                        "RB012",           "RB1608 Type2 IO",  "RB1608 Type2B IO",
                                        "RB012 Type2",     "SB4816 Type2 IO",  "RB1604 Type2 IO",
                                        "Invalid"};
    return cardType < sizeof(names) / sizeof(names[0]) ? names[cardType] : "Invalid Card ID";
}

bool IsLariatDevice(ULONG t)
{
    return t == PRODUCT_RB32 || t == PRODUCT_RB168 || t == PRODUCT_RB164 || t == PRODUCT_RB_HUB ||
           t == PRODUCT_SB4816 || t == PRODUCT_RB012 || t == PRODUCT_RB_DUAL_MASTER;
}

// PRODUCT_TANDEM_DUAL_MASTER is in neither this group nor the one in IsLariatDevice.
bool IsRivetDevice(ULONG t)
{
    return t == PRODUCT_LB2412 || t == PRODUCT_LB84 || t == PRODUCT_LC168 || t == PRODUCT_RIVET_DUAL_MASTER;
}

bool IsHubDevice(ULONG t)
{
    return t == PRODUCT_RB_HUB || t == PRODUCT_SB4816;
}

bool IsCascadableDevice(ULONG t)
{
    return t == PRODUCT_RB168 || t == PRODUCT_RB164 || t == PRODUCT_LB84 || t == PRODUCT_LC168 ||
           t == PRODUCT_RB012;
}

bool IsDualMasterDevice(ULONG t)
{
    return t == PRODUCT_TANDEM_DUAL_MASTER || t == PRODUCT_RB_DUAL_MASTER || t == PRODUCT_RIVET_DUAL_MASTER;
}

// A range test that relies on the numeric order of the product constants: a product numbered above
// PRODUCT_RIVET_DUAL_MASTER gets false.
bool HasLocalIO(ULONG t)
{
    return t <= PRODUCT_RIVET_DUAL_MASTER && t != PRODUCT_RB_HUB;
}

// Currently the same test as HasLocalIO, but written out separately, so a change to one does not
// reach the other.
bool IsConfigurableDevice(ULONG t)
{
    return t <= PRODUCT_RIVET_DUAL_MASTER && t != PRODUCT_RB_HUB;
}
