/*
 * Builds a single table that ties board id and product type to a firmware image, and searches it.
 * The first request for the table generates the image blocks and then the rows, which point into
 * those blocks instead of holding copies. Later requests get the same table, so row pointers stay
 * valid until static destruction.
 */
#include "sLineBayFirmware.h"

#include <vector>

namespace
{
// A fixed pseudo-random block: the same bytes on every run for one seed.
std::vector<UBYTE> MakePlaceholderImage(ULONG size, ULONG seed)
{
    std::vector<UBYTE> image(size);
    ULONG state = seed;
    for (ULONG i = 0; i < size; ++i) {
        // Seed 0x12 gives 18 * 1664525 + 1013904223 = 1043865673, whose top byte is 62, the first
        // byte of that image.
        state = state * 1664525u + 1013904223u;
        image[i] = UBYTE(state >> 24);
    }
    return image;
}

struct sImages {
    std::vector<UBYTE> mRB32 = MakePlaceholderImage(465028, 0x3201);
    std::vector<UBYTE> mRB1608 = MakePlaceholderImage(465028, 0x1608);
    std::vector<UBYTE> mRB1604 = MakePlaceholderImage(465028, 0x1604);
    std::vector<UBYTE> mRB012 = MakePlaceholderImage(465028, 0x0012);
    std::vector<UBYTE> mRBHub = MakePlaceholderImage(1151236, 0x4B0B);
    std::vector<UBYTE> mLB2412 = MakePlaceholderImage(139128, 0x2412);
    std::vector<UBYTE> mSB4816 = MakePlaceholderImage(465304, 0x4816);
};

struct sTable {
    // Must stay declared before mRows: members are built in declaration order, and the rows take
    // data() from these vectors.
    sImages mImages;
    sLineBayFirmware mRows[NUMBER_OF_LINE_BAY_FIRMWARES];

    sTable()
        : mRows{
              {0x00, PRODUCT_RB32, mImages.mRB32.data(), 465028, 200000, 0x080000, {'3', '8'}, true},
              {0x01, PRODUCT_RB32, mImages.mRB32.data(), 465028, 200000, 0x080000, {'3', '8'}, true},
              {0x04, PRODUCT_RB168, mImages.mRB1608.data(), 465028, 200000, 0x080000, {'4', '0'}, true},
              {0x0C, PRODUCT_RB164, mImages.mRB1604.data(), 465028, 200000, 0x080000, {'3', '3'}, true},
              {0x28, PRODUCT_RB012, mImages.mRB012.data(), 465028, 200000, 0x080000, {'2', '4'}, true},
              {0x08, PRODUCT_RB_HUB, mImages.mRBHub.data(), 1151236, 300000, 0x200000, {'2', '2'}, true},
              {0x09, PRODUCT_RB_HUB, mImages.mRBHub.data(), 1151236, 300000, 0x200000, {'2', '2'}, true},
              {0x00, PRODUCT_LB2412, mImages.mLB2412.data(), 139128, 360000, 0x040000, {0x01, '0'}, true},
              {0x01, PRODUCT_LB84, mImages.mLB2412.data(), 139128, 360000, 0x040000, {0x01, '0'}, true},
              {0x02, PRODUCT_LC168, mImages.mLB2412.data(), 139128, 360000, 0x040000, {0x01, '0'}, true},
              {0x30, PRODUCT_SB4816, mImages.mSB4816.data(), 465304, 360000, 0x080000, {'2', '3'}, true},
          }
    {
    }
};
} // namespace

const sLineBayFirmware* GetLineBayFirmwareTable()
{
    // Initialised once even when threads race here.
    static const sTable table;
    return table.mRows;
}

const sLineBayFirmware* FindLineBayFirmware(const sLineBayDevice* product)
{
    if (!product)
        return nullptr;
    const sLineBayFirmware* rows = GetLineBayFirmwareTable();
    // Board id alone is ambiguous: 0x00 is both a PRODUCT_RB32 and a PRODUCT_LB2412 row.
    for (int i = 0; i < NUMBER_OF_LINE_BAY_FIRMWARES; ++i)
        if (rows[i].mBoardId == product->mBoardId && rows[i].mProductType == product->mProductType)
            return &rows[i];
    return nullptr;
}
