#include "cThemeColours.h"

#include "ColourPalette.h"
#include "TBNetTrace.h"

#include <QQmlEngine>

using namespace nPalette;

cThemeColours* gThemeColours = nullptr;

namespace {

cPEQGraphColours MakePEQGraphColours(const QColor& overview, const QColor& hpf, const QColor& lpf,
                                     const QColor& sideChainLPF, const QColor& lf,
                                     const QColor& lm, const QColor& hm, const QColor& hf)
{
    cPEQGraphColours colours;
    colours.mOverviewColour = overview;
    colours.mHpfBandColour = hpf;
    colours.mLpfBandColour = lpf;
    colours.mSideChainLPFBandColour = sideChainLPF;
    colours.mLfBandColour = lf;
    colours.mLmBandColour = lm;
    colours.mHmBandColour = hm;
    colours.mHfBandColour = hf;
    return colours;
}

cGraphLineColours MakeGraphLineColours(const QColor& major, const QColor& minor)
{
    cGraphLineColours colours;
    colours.mScaleMajor = major;
    colours.mScaleMinor = minor;
    return colours;
}

cBankViewColours MakeBankViewColours(const QColor& masterSection, const QColor& strip,
                                     const QColor& selectedStrip, const QColor& stripBorder,
                                     const QColor& geqFaderFlip)
{
    cBankViewColours colours;
    colours.mMasterSectionBackground = masterSection;
    colours.mStripBackground = strip;
    colours.mSelectedStripBackground = selectedStrip;
    colours.mStripBorder = stripBorder;
    colours.mGeqFaderFlip = geqFaderFlip;
    return colours;
}

} // namespace

cThemeColours::cThemeColours()
    : QObject(nullptr),
      mGrGraphActive(WHITE, 2.0, WHITE, BLACK),
      mGrGraphBypassed(GREY_225, 2.0, GREY_225, GREY_225),
      mPeqGraphActive(MakePEQGraphColours(YELLOW, GREEN, YELLOW, RED, MAGENTA, CYAN, BLUE, RED)),
      mPeqGraphBypassed(MakePEQGraphColours(GREY_127, GREY_127, GREY_127, GREY_127, GREY_127,
                                            GREY_127, GREY_127, GREY_127)),
      mGraphLine(MakeGraphLineColours(GREY_63, GREY_31)),
      mRotaryColours(BLACK, RED),
      mMainThemeColour(GREY_225),
      mPeqZeroLineColour(WHITE),
      mTftActiveColour(AMBER),
      mBlockingLayerColour(BLACK_ALPHA_128),
      mVirtualSoundCheckColour(RED_ORANGE),
      mPanIndicatorColour(RED),
      mRoutingPostColour(PURPLE),
      mRoutingPreColour(BRIGHT_GREEN),
      mLedColours(BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE),
      mProductName(),
      mMajorSpacing(25.0),
      mMinorSpacing(8.0),
      mPanelGap(12.0),
      mListItem(PALE_BLUE, LEAF_GREEN, TANGERINE, TANGERINE, SUN_YELLOW, SKY_BLUE, LEAF_GREEN,
                DEEP_TEAL, GREY_60, RED_DARKER_130, BLACK, SLATE_GREY, GREEN),
      mCopyColour(GREEN),
      mPasteColour(BLUE),
      mResetColour(RED),
      mListenColour(YELLOW),
      mBankViewColours(MakeBankViewColours(GREY_127, BLACK, GREEN, GREY_127, RED)),
      mFormBackgroundColour(GREY_130)
{
    RegisterColourGroupTypes();
}

cThemeColours::~cThemeColours() = default;

void cThemeColours::RegisterColourGroupTypes()
{
    qRegisterMetaType<cLEDColours>("cLEDColours");
    qRegisterMetaType<cRotaryColours>("cRotaryColours");
    qRegisterMetaType<cGRGraphColours>("cGRGraphColours");
    qRegisterMetaType<cPEQGraphColours>("cPEQGraphColours");
    qRegisterMetaType<cGraphLineColours>("cGraphLineColours");
    qRegisterMetaType<cListItemColours>("cListItemColours");
    qRegisterMetaType<cBankViewColours>("cBankViewColours");
}

cThemeColours* cThemeColours::Instance()
{
    if (!gThemeColours)
        TRACE_ERR("gThemeColours is NULL");
    return gThemeColours;
}

QObject* cThemeColours::SingletonProvider(QQmlEngine*, QJSEngine*)
{
    cThemeColours* theme = Instance();
    if (theme)
        QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

void cThemeColours::setScaleFactor(double factor)
{
    // A NaN never compares equal, so writing one always stores and notifies.
    if (factor == mScaleFactor)
        return;
    mScaleFactor = factor;
    emit scaleFactorChanged();
}
