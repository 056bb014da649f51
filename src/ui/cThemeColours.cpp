/*
 * Builds the theme from nPalette constants and hands the one global object to C++ and QML. The
 * constructor fills the const colour members once, through group constructors or the Make helpers,
 * and then registers the group types with Qt. Instance and SingletonProvider only read
 * gThemeColours, so the object has to be created and assigned before either is used. After
 * construction only the scale factor can change, through setScaleFactor.
 */
#include "cThemeColours.h"

#include "ColourPalette.h"
#include "TBNetTrace.h"

#include <QQmlEngine>

// The constructor does not set this pointer; the code that creates the theme has to assign it.
cThemeColours* gThemeColours = nullptr;

namespace {

// cPEQGraphColours has no constructor taking colours, and the theme's members are const, so the
// group is built here and returned whole for the initialiser list. The eight arguments share one
// type: two in the wrong order still compile and only swap colours on screen.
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

// The same approach for the two scale colours, major first.
cGraphLineColours MakeGraphLineColours(const QColor& major, const QColor& minor)
{
    cGraphLineColours colours;
    colours.mScaleMajor = major;
    colours.mScaleMinor = minor;
    return colours;
}

// Arguments follow the member order of cBankViewColours; a member added there also needs a
// parameter and an assignment here, or it stays an invalid QColor.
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

// Group arguments are matched by position. In mListItem, for example, the two TANGERINE entries
// are the third and fourth arguments, selectedSpecialNext and selectedSpecial, while LEAF_GREEN
// serves both greenBorder and next. mScaleFactor is absent from the list and takes its in-class
// default of 1.0. No initialiser reads another member, so their order does not affect the values.
cThemeColours::cThemeColours()
    : QObject(nullptr),
      mGrGraphActive(nPalette::WHITE, 2.0, nPalette::WHITE, nPalette::BLACK),
      mGrGraphBypassed(nPalette::GREY_225, 2.0, nPalette::GREY_225, nPalette::GREY_225),
      mPeqGraphActive(MakePEQGraphColours(nPalette::YELLOW, nPalette::GREEN, nPalette::YELLOW,
                                          nPalette::RED, nPalette::MAGENTA, nPalette::CYAN,
                                          nPalette::BLUE, nPalette::RED)),
      mPeqGraphBypassed(MakePEQGraphColours(nPalette::GREY_127, nPalette::GREY_127,
                                            nPalette::GREY_127, nPalette::GREY_127,
                                            nPalette::GREY_127, nPalette::GREY_127,
                                            nPalette::GREY_127, nPalette::GREY_127)),
      mGraphLine(MakeGraphLineColours(nPalette::GREY_63, nPalette::GREY_31)),
      mRotaryColours(nPalette::BLACK, nPalette::RED),
      mMainThemeColour(nPalette::GREY_225),
      mPeqZeroLineColour(nPalette::WHITE),
      mTftActiveColour(nPalette::AMBER),
      mBlockingLayerColour(nPalette::BLACK_ALPHA_128),
      mVirtualSoundCheckColour(nPalette::RED_ORANGE),
      mPanIndicatorColour(nPalette::RED),
      mRoutingPostColour(nPalette::PURPLE),
      mRoutingPreColour(nPalette::BRIGHT_GREEN),
      mLedColours(nPalette::BLACK, nPalette::RED, nPalette::GREEN, nPalette::YELLOW, nPalette::BLUE,
                  nPalette::MAGENTA, nPalette::CYAN, nPalette::WHITE),
      mProductName(),
      mMajorSpacing(25.0),
      mMinorSpacing(8.0),
      mPanelGap(12.0),
      mListItem(nPalette::PALE_BLUE, nPalette::LEAF_GREEN, nPalette::TANGERINE, nPalette::TANGERINE,
                nPalette::SUN_YELLOW, nPalette::SKY_BLUE, nPalette::LEAF_GREEN, nPalette::DEEP_TEAL,
                nPalette::GREY_60, nPalette::RED_DARKER_130, nPalette::BLACK, nPalette::SLATE_GREY,
                nPalette::GREEN),
      mCopyColour(nPalette::GREEN),
      mPasteColour(nPalette::BLUE),
      mResetColour(nPalette::RED),
      mListenColour(nPalette::YELLOW),
      mBankViewColours(MakeBankViewColours(nPalette::GREY_127, nPalette::BLACK, nPalette::GREEN,
                                           nPalette::GREY_127, nPalette::RED)),
      mFormBackgroundColour(nPalette::GREY_130)
{
    RegisterColourGroupTypes();
}

cThemeColours::~cThemeColours() = default;

// Repeating a registration is harmless, since Qt returns the existing id for a known type, so this
// may run again with another instance or by a direct call.
void cThemeColours::RegisterColourGroupTypes()
{
    // The string has to match the type name written in the Q_PROPERTY declarations, because Qt can
    // look property types up by that name.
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

// A null from Instance is passed on to the engine as it is. Neither engine argument is used, so
// each engine that asks receives the same object.
QObject* cThemeColours::SingletonProvider(QQmlEngine*, QJSEngine*)
{
    cThemeColours* theme = Instance();
    if (theme)
        QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

// The comparison is exact and no range is enforced, so zero and negative factors are stored too.
// Starting from 1.0, writing 1.0 emits nothing, while writing 1.5 stores it and emits once.
void cThemeColours::setScaleFactor(double factor)
{
    // A NaN never compares equal, so writing one always stores and notifies.
    if (factor == mScaleFactor)
        return;
    // Stored before the signal, so that handlers and bindings reading scaleFactor during the emit
    // get the new value.
    mScaleFactor = factor;
    emit scaleFactorChanged();
}
