/*
 * Each colour group is a small copyable gadget, and cThemeColours holds the groups as const
 * members filled in its constructor. QML reads a group from the theme and then a colour from the
 * group, as in ledColours.red, and needs no change signals because these properties are constant.
 * The scale factor is the exception: it is written through setScaleFactor, which announces a
 * change with scaleFactorChanged. A new group needs its Q_DECLARE_METATYPE here and a line in
 * RegisterColourGroupTypes as well as its property.
 */
#pragma once
// The process-wide theme: read-only colours grouped into small value types,
// a scale factor and three spacings. QML sees it as the singleton Theme of
// module "ThemeColours" 1.0; code reaches it through cThemeColours::Instance.
// main makes the one instance into gThemeColours and releases it; the QML
// provider hands it out with C++ ownership so no engine ever deletes it.
// Created, read and destroyed on the GUI thread.

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QString>

// Forward declarations are enough because only pointers to the engines appear below, which keeps
// the QML headers out of this one.
class QJSEngine;
class QQmlEngine;

// The one group that carries a number beside its colours: the line width, which the theme sets to
// 2.0 for both the active and the bypassed set.
class cGRGraphColours
{
    // Q_GADGET gives the class properties that QML can read without making it a QObject, so it
    // stays copyable and can travel in a QVariant. CONSTANT leaves the properties without a setter
    // or a notify signal, although the C++ members are public and writable in a non-const copy.
    Q_GADGET
    Q_PROPERTY(QColor mainLineColour MEMBER mMainLineColour CONSTANT)
    Q_PROPERTY(double mainLineWidth MEMBER mMainLineWidth CONSTANT)
    Q_PROPERTY(QColor fillColourTop MEMBER mFillColourTop CONSTANT)
    Q_PROPERTY(QColor fillColourBottom MEMBER mFillColourBottom CONSTANT)
public:
    // Declared explicitly because the constructor below suppresses the implicit one, and Qt's
    // metatype system needs to default-construct the value.
    cGRGraphColours() = default;
    cGRGraphColours(const QColor& mainLineColour, double mainLineWidth, const QColor& fillColourTop,
                    const QColor& fillColourBottom)
        : mMainLineColour(mainLineColour), mMainLineWidth(mainLineWidth),
          mFillColourTop(fillColourTop), mFillColourBottom(fillColourBottom)
    {
    }

    QColor mMainLineColour;
    // Zero only in a default-constructed group; the other constructor always overwrites it.
    double mMainLineWidth = 0.0;
    QColor mFillColourTop;
    QColor mFillColourBottom;
};

// Without a colour-taking constructor, this group starts with eight invalid QColors and is filled
// member by member in MakePEQGraphColours. A colour added here has to be added to that helper and
// to both of its calls, active and bypassed.
class cPEQGraphColours
{
    Q_GADGET
    Q_PROPERTY(QColor overviewColour MEMBER mOverviewColour CONSTANT)
    Q_PROPERTY(QColor hpfBandColour MEMBER mHpfBandColour CONSTANT)
    Q_PROPERTY(QColor lpfBandColour MEMBER mLpfBandColour CONSTANT)
    Q_PROPERTY(QColor sideChainLPFBandColour MEMBER mSideChainLPFBandColour CONSTANT)
    Q_PROPERTY(QColor lfBandColour MEMBER mLfBandColour CONSTANT)
    Q_PROPERTY(QColor lmBandColour MEMBER mLmBandColour CONSTANT)
    Q_PROPERTY(QColor hmBandColour MEMBER mHmBandColour CONSTANT)
    Q_PROPERTY(QColor hfBandColour MEMBER mHfBandColour CONSTANT)
public:
    QColor mOverviewColour;
    QColor mHpfBandColour;
    QColor mLpfBandColour;
    QColor mSideChainLPFBandColour;
    QColor mLfBandColour;
    QColor mLmBandColour;
    QColor mHmBandColour;
    QColor mHfBandColour;
};

// Also filled by a helper, MakeGraphLineColours. The theme uses GREY_63 for major and GREY_31 for
// minor.
class cGraphLineColours
{
    Q_GADGET
    Q_PROPERTY(QColor scaleMajor MEMBER mScaleMajor CONSTANT)
    Q_PROPERTY(QColor scaleMinor MEMBER mScaleMinor CONSTANT)
public:
    QColor mScaleMajor;
    QColor mScaleMinor;
};

// The constructor takes the tick colour first and the arc colour second; the theme passes BLACK
// and RED.
class cRotaryColours
{
    Q_GADGET
    Q_PROPERTY(QColor tickColour MEMBER mTickColour CONSTANT)
    Q_PROPERTY(QColor arcColour MEMBER mArcColour CONSTANT)
public:
    cRotaryColours() = default;
    cRotaryColours(const QColor& tickColour, const QColor& arcColour)
        : mTickColour(tickColour), mArcColour(arcColour)
    {
    }

    QColor mTickColour;
    QColor mArcColour;
};

// One colour for the unlit state and seven for lit ones. The unlit colour comes first in the
// constructor, so a call that leaves it out does not compile, whereas two exchanged colours do.
class cLEDColours
{
    Q_GADGET
    Q_PROPERTY(QColor off MEMBER mOff CONSTANT)
    Q_PROPERTY(QColor red MEMBER mRed CONSTANT)
    Q_PROPERTY(QColor green MEMBER mGreen CONSTANT)
    Q_PROPERTY(QColor yellow MEMBER mYellow CONSTANT)
    Q_PROPERTY(QColor blue MEMBER mBlue CONSTANT)
    Q_PROPERTY(QColor magenta MEMBER mMagenta CONSTANT)
    Q_PROPERTY(QColor cyan MEMBER mCyan CONSTANT)
    Q_PROPERTY(QColor white MEMBER mWhite CONSTANT)
public:
    cLEDColours() = default;
    cLEDColours(const QColor& off, const QColor& red, const QColor& green, const QColor& yellow,
                const QColor& blue, const QColor& magenta, const QColor& cyan, const QColor& white)
        : mOff(off), mRed(red), mGreen(green), mYellow(yellow), mBlue(blue), mMagenta(magenta),
          mCyan(cyan), mWhite(white)
    {
    }

    QColor mOff;
    QColor mRed;
    QColor mGreen;
    QColor mYellow;
    QColor mBlue;
    QColor mMagenta;
    QColor mCyan;
    QColor mWhite;
};

// Thirteen colours for the states of a list entry, with separate ones for combined states such as
// selected and next. The class only stores them; which one applies is decided by the code that
// reads them.
class cListItemColours
{
    Q_GADGET
    Q_PROPERTY(QColor defaultBorderColour MEMBER mDefaultBorderColour CONSTANT)
    Q_PROPERTY(QColor greenBorderColour MEMBER mGreenBorderColour CONSTANT)
    Q_PROPERTY(QColor selectedSpecialNextColour MEMBER mSelectedSpecialNextColour CONSTANT)
    Q_PROPERTY(QColor selectedSpecialColour MEMBER mSelectedSpecialColour CONSTANT)
    Q_PROPERTY(QColor selectedNextColour MEMBER mSelectedNextColour CONSTANT)
    Q_PROPERTY(QColor selectedColour MEMBER mSelectedColour CONSTANT)
    Q_PROPERTY(QColor nextColour MEMBER mNextColour CONSTANT)
    Q_PROPERTY(QColor holdColour MEMBER mHoldColour CONSTANT)
    Q_PROPERTY(QColor inactiveColour MEMBER mInactiveColour CONSTANT)
    Q_PROPERTY(QColor overwriteColour MEMBER mOverwriteColour CONSTANT)
    Q_PROPERTY(QColor unselectedColour MEMBER mUnselectedColour CONSTANT)
    Q_PROPERTY(QColor inactiveBorderColour MEMBER mInactiveBorderColour CONSTANT)
    Q_PROPERTY(QColor recallProgressColour MEMBER mRecallProgressColour CONSTANT)
public:
    cListItemColours() = default;
    // All thirteen parameters have the same type, so the compiler cannot notice a swapped pair.
    // Keep the parameter order, the member order and the call in the cThemeColours constructor in
    // step when inserting a colour.
    cListItemColours(const QColor& defaultBorderColour, const QColor& greenBorderColour,
                     const QColor& selectedSpecialNextColour, const QColor& selectedSpecialColour,
                     const QColor& selectedNextColour, const QColor& selectedColour,
                     const QColor& nextColour, const QColor& holdColour,
                     const QColor& inactiveColour, const QColor& overwriteColour,
                     const QColor& unselectedColour, const QColor& inactiveBorderColour,
                     const QColor& recallProgressColour)
        : mDefaultBorderColour(defaultBorderColour), mGreenBorderColour(greenBorderColour),
          mSelectedSpecialNextColour(selectedSpecialNextColour),
          mSelectedSpecialColour(selectedSpecialColour), mSelectedNextColour(selectedNextColour),
          mSelectedColour(selectedColour), mNextColour(nextColour), mHoldColour(holdColour),
          mInactiveColour(inactiveColour), mOverwriteColour(overwriteColour),
          mUnselectedColour(unselectedColour), mInactiveBorderColour(inactiveBorderColour),
          mRecallProgressColour(recallProgressColour)
    {
    }

    // Initialisation follows this declaration order, whatever the order of the initialiser list,
    // so a new member belongs at the same place in both.
    QColor mDefaultBorderColour;
    QColor mGreenBorderColour;
    QColor mSelectedSpecialNextColour;
    QColor mSelectedSpecialColour;
    QColor mSelectedNextColour;
    QColor mSelectedColour;
    QColor mNextColour;
    QColor mHoldColour;
    QColor mInactiveColour;
    QColor mOverwriteColour;
    QColor mUnselectedColour;
    QColor mInactiveBorderColour;
    QColor mRecallProgressColour;
};

// Filled by MakeBankViewColours, which takes its arguments in the order of the members below.
class cBankViewColours
{
    Q_GADGET
    Q_PROPERTY(QColor masterSectionBackground MEMBER mMasterSectionBackground CONSTANT)
    Q_PROPERTY(QColor stripBackground MEMBER mStripBackground CONSTANT)
    Q_PROPERTY(QColor selectedStripBackground MEMBER mSelectedStripBackground CONSTANT)
    Q_PROPERTY(QColor stripBorder MEMBER mStripBorder CONSTANT)
    Q_PROPERTY(QColor geqFaderFlip MEMBER mGeqFaderFlip CONSTANT)
public:
    QColor mMasterSectionBackground;
    QColor mStripBackground;
    QColor mSelectedStripBackground;
    QColor mStripBorder;
    QColor mGeqFaderFlip;
};

// These let the groups be held in a QVariant and registered by name. They need the complete types
// and have to stand at global scope, ahead of any code that uses the types with Qt's metatype
// system, hence their place between the groups and the theme.
Q_DECLARE_METATYPE(cGRGraphColours)
Q_DECLARE_METATYPE(cPEQGraphColours)
Q_DECLARE_METATYPE(cGraphLineColours)
Q_DECLARE_METATYPE(cRotaryColours)
Q_DECLARE_METATYPE(cLEDColours)
Q_DECLARE_METATYPE(cListItemColours)
Q_DECLARE_METATYPE(cBankViewColours)

class cThemeColours : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cGRGraphColours grGraphActive MEMBER mGrGraphActive CONSTANT)
    Q_PROPERTY(cGRGraphColours grGraphBypassed MEMBER mGrGraphBypassed CONSTANT)
    Q_PROPERTY(cPEQGraphColours peqGraphActive MEMBER mPeqGraphActive CONSTANT)
    Q_PROPERTY(cPEQGraphColours peqGraphBypassed MEMBER mPeqGraphBypassed CONSTANT)
    Q_PROPERTY(cGraphLineColours graphLine MEMBER mGraphLine CONSTANT)
    Q_PROPERTY(cRotaryColours rotaryColours MEMBER mRotaryColours CONSTANT)
    Q_PROPERTY(QColor mainThemeColour MEMBER mMainThemeColour CONSTANT)
    Q_PROPERTY(QColor peqZeroLineColour MEMBER mPeqZeroLineColour CONSTANT)
    Q_PROPERTY(QColor tftActiveColour MEMBER mTftActiveColour CONSTANT)
    Q_PROPERTY(QColor blockingLayerColour MEMBER mBlockingLayerColour CONSTANT)
    Q_PROPERTY(QColor virtualSoundCheckColour MEMBER mVirtualSoundCheckColour CONSTANT)
    Q_PROPERTY(QColor panIndicatorColour MEMBER mPanIndicatorColour CONSTANT)
    Q_PROPERTY(QColor routingPostColour MEMBER mRoutingPostColour CONSTANT)
    Q_PROPERTY(QColor routingPreColour MEMBER mRoutingPreColour CONSTANT)
    Q_PROPERTY(cLEDColours ledColours MEMBER mLedColours CONSTANT)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY scaleFactorChanged)
    Q_PROPERTY(QString productName MEMBER mProductName CONSTANT)
    Q_PROPERTY(double majorSpacing MEMBER mMajorSpacing CONSTANT)
    Q_PROPERTY(double minorSpacing MEMBER mMinorSpacing CONSTANT)
    Q_PROPERTY(double panelGap MEMBER mPanelGap CONSTANT)
    Q_PROPERTY(cListItemColours listItem MEMBER mListItem CONSTANT)
    Q_PROPERTY(QColor copyColour MEMBER mCopyColour CONSTANT)
    Q_PROPERTY(QColor pasteColour MEMBER mPasteColour CONSTANT)
    Q_PROPERTY(QColor resetColour MEMBER mResetColour CONSTANT)
    Q_PROPERTY(QColor listenColour MEMBER mListenColour CONSTANT)
    Q_PROPERTY(cBankViewColours bankViewColours MEMBER mBankViewColours CONSTANT)
    Q_PROPERTY(QColor formBackgroundColour MEMBER mFormBackgroundColour CONSTANT)

public:
    // Takes no parent, so no QObject tree deletes the theme; whoever creates it has to release it.
    // It also registers the group types, so they are known once a theme exists.
    cThemeColours();
    ~cThemeColours() override;

    // gThemeColours; null, with the error trace "gThemeColours is NULL", before
    // main made it or after it is gone.
    static cThemeColours* Instance();
    // Provider of the QML singleton: the same object as Instance, never made
    // here, with C++ ownership set so the engine leaves it alone.
    static QObject* SingletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);

    double scaleFactor() const { return mScaleFactor; }
    // Emits scaleFactorChanged only when the value differs from the stored one, so a binding that
    // writes back the same factor does not loop.
    void setScaleFactor(double factor);

    // Registers the seven colour-group value types under their class names.
    static void RegisterColourGroupTypes();

signals:
    // Carries no value; receivers read scaleFactor, which is already updated when this is emitted.
    void scaleFactorChanged();

public:
    // Public but const, so C++ code can read the colours directly while nothing can reassign them
    // after construction. A different palette therefore means constructing another theme object.
    const cGRGraphColours mGrGraphActive;
    const cGRGraphColours mGrGraphBypassed;
    const cPEQGraphColours mPeqGraphActive;
    const cPEQGraphColours mPeqGraphBypassed;
    const cGraphLineColours mGraphLine;
    const cRotaryColours mRotaryColours;
    const QColor mMainThemeColour;
    const QColor mPeqZeroLineColour;
    const QColor mTftActiveColour;
    const QColor mBlockingLayerColour;
    const QColor mVirtualSoundCheckColour;
    const QColor mPanIndicatorColour;
    const QColor mRoutingPostColour;
    const QColor mRoutingPreColour;
    const cLEDColours mLedColours;

private:
    // Private, unlike the members around it, so that each change goes through setScaleFactor and
    // its signal.
    double mScaleFactor = 1.0;

public:
    const QString mProductName;
    // The spacings are fixed at 25, 8 and 12 by the constructor. This class does not multiply them
    // by the scale factor; a reader that wants scaled distances has to do that itself.
    const double mMajorSpacing;
    const double mMinorSpacing;
    const double mPanelGap;
    const cListItemColours mListItem;
    const QColor mCopyColour;
    const QColor mPasteColour;
    const QColor mResetColour;
    const QColor mListenColour;
    const cBankViewColours mBankViewColours;
    const QColor mFormBackgroundColour;
};

// Instance recognises a missing theme only by a null pointer, so code that deletes the object also
// has to clear this variable, or later callers receive a dangling pointer.
extern cThemeColours* gThemeColours;
