/*
 * Builds drawing fonts on demand from a shared scale, and keeps a separate table with one default
 * font and colour. The font functions read only the atomic scale, so they need neither the mutex
 * nor the table; Init, Cleanup and the table queries take the mutex.
 */
#include "GraphicsFonts.h"

#include <atomic>
#include <mutex>

namespace {

QFont MakeFont(int pointSize, bool bold, double scale)
{
    QFont font(QString::fromLatin1(nGraphicsFonts::FONT_FAMILY));
    // The size may be fractional: 7 points at scale 1.25 give 8.75.
    font.setPointSizeF(pointSize * scale);
    font.setBold(bold);
    return font;
}

struct sFontTable {
    QFont mDefault;
    QColor mDefaultColour{255, 255, 255, 255};
};

std::mutex gTableMutex;
sFontTable* gTable = nullptr;
std::atomic<double> gScale{1.0};

} // namespace

namespace nGraphicsFonts {

double ScalingFactor()
{
    return gScale.load(std::memory_order_relaxed);
}

QFont ScaleNumberFont()
{
    return MakeFont(7, true, ScalingFactor());
}

QFont TwelvePointFont()
{
    return MakeFont(12, false, ScalingFactor());
}

QFont LargeBoldFont()
{
    return MakeFont(24, true, ScalingFactor());
}

QFont LargeFont()
{
    return MakeFont(24, false, ScalingFactor());
}

void Init(double scale)
{
    std::lock_guard<std::mutex> guard(gTableMutex);
    // A repeated Init leaves the scale unchanged as well as the table.
    if (gTable)
        return;
    gScale.store(scale, std::memory_order_relaxed);
    gTable = new sFontTable;
    gTable->mDefault = MakeFont(17, false, scale);
}

void Cleanup()
{
    std::lock_guard<std::mutex> guard(gTableMutex);
    // Pointers handed out by FirstReference end here; the scale keeps its last value.
    delete gTable;
    gTable = nullptr;
}

bool IsInitialised()
{
    std::lock_guard<std::mutex> guard(gTableMutex);
    return gTable != nullptr;
}

sFontReference FirstReference()
{
    std::lock_guard<std::mutex> guard(gTableMutex);
    if (!gTable)
        return {};
    return {&gTable->mDefault, &gTable->mDefaultColour};
}

} // namespace nGraphicsFonts
