#include "cUnitSceneSafesOrRecallFilter.h"

#include <algorithm>

template <typename T, size_t N>
static void SetAll(T (&flags)[N])
{
    std::fill(flags, flags + N, true);
}

void sInputSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sMixSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sGroupSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sIPControllersSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sGPIOControllerSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sChannelMapperSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sOtherSceneSafeRecallFilter::Reset() { SetAll(mFlags); }

bool sChannelMapperSceneSafeRecallFilter::AreAnyFiltersSet() const
{
    return std::any_of(mFlags, mFlags + NUMBER_OF_FLAGS, [](bool f) { return f; });
}

cUnitSceneSafesOrRecallFilter::~cUnitSceneSafesOrRecallFilter() = default;

void cUnitSceneSafesOrRecallFilter::Reset()
{
    for (auto& r : mInputs)
        r.Reset();
    for (auto& r : mZones)
        r.Reset();
    for (auto& r : mGroups)
        r.Reset();
    SetAll(mUnitMicPres);
    SetAll(mTandemIO);
    SetAll(mPortBIO);
    mIPControllers.Reset();
    for (auto& r : mGPIOControllers)
        r.Reset();
    mChannelMapper.Reset();
    mOther.Reset();
    SetAll(mANC);
}

// The sections add up to the whole set, in flag order.
static_assert(cUnitSceneSafesOrRecallFilter::NUMBER_OF_INPUTS * sInputSceneSafeRecallFilter::NUMBER_OF_FLAGS == 13056, "");
static_assert(13056 + 64 * sMixSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26240, "");
static_assert(26240 + 32 * sGroupSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26336, "");
static_assert(26336 + 12 + 128 + 128 == 26604, "");
static_assert(26604 + sIPControllersSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26700, "");
static_assert(26700 + 8 * sGPIOControllerSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26828, "");
static_assert(26828 + sChannelMapperSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26831, "");
static_assert(26831 + sOtherSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26850, "");
static_assert(26850 + cUnitSceneSafesOrRecallFilter::NUMBER_OF_ANC == cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS, "");
