/*
 * Turns levels into lit pixels and keeps the bar's pictures in step with its size, range and
 * style. SetScale places the bar, derives the pixel factors and rebuilds the pictures; UpdateMeter
 * converts the stored level and peak with those factors and passes the result to the bar. Changes
 * of range or size therefore call SetScale first and UpdateMeter second. Init has to come before
 * both, since SetScale refuses to work until the range and style are known.
 */
#include "cMeterWidget.h"

#include "TBNetTrace.h"
#include "cBasicGraphicsFactory.h"
#include "cDrawingUtility.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// What one style needs: the picture names for its forms and the switches that Init and
// PixmapsFromFactory read.
struct sMeterStyleRow {
    const char* mMono;
    const char* mStereo; // null: no stereo form
    const char* mGrey; // null: no grey form
    // Passed to the bar as its fill direction.
    bool mLowEnd;
    // False turns the scale overlay off in Init.
    bool mOverlay;
    // Pixels left free around the bar, used when the caller supplies no images.
    int mBorder;
    // Whether the scale offset is added to the range named in the picture request.
    bool mOffset;
    bool mNoBallistics;
};

// Indexed by cMeterWidget::eMeterStyle.
const sMeterStyleRow STYLES[] = {
    {"METER_STYLE_DEFAULT", "METER_STEREO_STYLE_DEFAULT", nullptr, true, true, 1, true, true},
    {"METER_STYLE_DEFAULT", "METER_STEREO_STYLE_DEFAULT", nullptr, true, true, 1, true, false},
    {"GR_METER", nullptr, "GREY_GR_METER", false, true, 1, false, false},
    {"GR_METER", nullptr, "GREY_GR_METER", false, true, 0, true, false},
    {"SQUARE_THREE_COLOUR_METER", nullptr, nullptr, true, false, 0, true, true},
    {"SQUARE_THREE_COLOUR_METER", nullptr, nullptr, true, false, 0, true, false},
    {"SQUARE_GREEN_METER", nullptr, nullptr, true, false, 0, true, false},
    {"SQUARE_GREEN_METER", nullptr, nullptr, false, false, 0, true, false},
    {"SQUARE_RED_METER", nullptr, nullptr, true, false, 0, true, false},
    {"SQUARE_RED_METER", nullptr, nullptr, false, true, 0, false, false},
    {"DEFAULT_TINY_METER", "DEFAULT_TINY_STEREO_METER", nullptr, true, false, 1, true, true},
    {"TINY_GR_METER", nullptr, "TINY_GREY_GR_METER", false, false, 1, false, false},
    {"SQUARE_ORANGE_METER", nullptr, nullptr, true, false, 1, true, false},
    {"SQUARE_GREY_METER", nullptr, nullptr, true, false, 1, true, false},
};
// Counted from the table, so StyleRow's range check follows it. A new style needs its row at the
// position of its enum value.
const int STYLE_COUNT = int(sizeof(STYLES) / sizeof(STYLES[0]));

// Null for a style outside the table; each caller has its own fallback for that.
const sMeterStyleRow* StyleRow(int Style)
{
    return Style >= 0 && Style < STYLE_COUNT ? &STYLES[Style] : nullptr;
}

const QString OPAQUE_BACKGROUND = QStringLiteral("background-color: rgb(77, 77, 79);");

typedef cGraphicsFactoryInterface<cBasicGraphicsFactory> tFactory;

} // namespace

cMeterWidget::cMeterWidget(QWidget* Parent) : cMeterWidgetBase(Parent)
{
    resize(5, 125);
    mBar = new cBasicMeterWidget(this);
    mMaxPixels.store(mBar->GetMaxPixels(), std::memory_order_relaxed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The slot is virtual, so a subclass's override also runs through this connection.
    connect(this, &cMeterWidget::RequestPixmapUpdate, this, &cMeterWidget::UpdatePixmaps);
}

cMeterWidget::~cMeterWidget()
{
    SignalDeletion();
}

void cMeterWidget::Init(SWORD MinGain, SWORD MaxGain, eMeterStyle Style,
                        sMeterWidgetImages* Images, SWORD ScaleOffset)
{
    mStyle = Style;
    const sMeterStyleRow* row = StyleRow(Style);
    if (row) {
        mBar->SetFillFromLowEnd(row->mLowEnd);
        // Only switches the overlay off: a DisableOverlay(true) made before Init survives a style
        // that has one.
        if (!row->mOverlay)
            mShowOverlay = false;
    }
    mImages = Images;
    mMinGain = MinGain;
    mMaxGain = MaxGain;
    mScaleOffset = ScaleOffset;
    // Must be set before SetScale below, which otherwise returns without doing anything.
    mSetUp = true;

    // One picture with an alpha channel is enough to let the parent show through.
    const bool opaque =
        !Images || (!Images->InactiveImage.hasAlphaChannel() && !Images->ActiveImage.hasAlphaChannel());
    if (opaque)
        mBar->MakeOpaque();
    // Caller images take the whole widget, so the bar gets no border. An unknown style without
    // images keeps the border it had.
    if (Images)
        mBorder = 0;
    else if (row)
        mBorder = row->mBorder;
    // Without a border the bar covers the whole widget, so Qt need not clear behind it. With one,
    // a frame remains that paintEvent has to fill.
    if (opaque && mBorder == 0) {
        setStyleSheet(OPAQUE_BACKGROUND);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    SetScale();
    UpdateMeter();
}

void cMeterWidget::SetMinAndMaxGain(SWORD MinGain, SWORD MaxGain)
{
    mMinGain = MinGain;
    mMaxGain = MaxGain;
    SetScale();
    UpdateMeter();
}

void cMeterWidget::NewMeterValueLog(SWORD Level, SWORD Peak)
{
    // Two separate stores: a reader on another thread can briefly pair the new level with the old
    // peak.
    mLevel.store(Level, std::memory_order_relaxed);
    mPeak.store(Peak, std::memory_order_relaxed);
    UpdateMeter();
}

void cMeterWidget::SetStereoChannel(eStereoChannel Channel)
{
    // Stored before SetScale, so a channel chosen before Init is kept and used by Init, although
    // SetScale reports an error.
    mStereoChannel = Channel;
    SetScale();
}

void cMeterWidget::SetStepped(UBYTE NumberOfSteps, SWORD* Thresholds,
                              cBasicMeterWidget::eAlignment Alignment)
{
    // From here on UpdateMeter lights whole steps and ignores the peak; nothing in this class
    // switches back.
    mStepped = true;
    mNumberOfSteps = NumberOfSteps;
    mStepThresholds = Thresholds;
    mBar->SetAlignment(Alignment);
    const int max = GetMaxPixels();
    // Zero steps give 0 instead of a division by zero.
    mPixelsPerStep.store(NumberOfSteps ? float(max) / float(NumberOfSteps) : 0.0f,
                         std::memory_order_relaxed);
    UpdateMeter();
}

void cMeterWidget::SetAlignment(cBasicMeterWidget::eAlignment Alignment)
{
    if (mBar->GetAlignment() == Alignment)
        return;
    mBar->SetAlignment(Alignment);
    if (mStepped) {
        const int max = GetMaxPixels();
        mPixelsPerStep.store(mNumberOfSteps ? float(max) / float(mNumberOfSteps) : 0.0f,
                             std::memory_order_relaxed);
    }
    UpdateMeter();
}

void cMeterWidget::SetConnected(bool Connected)
{
    mBar->SetDisconnected(!Connected);
    cDrawingUtility::Update(mBar);
}

void cMeterWidget::DisableOverlay(bool Disable)
{
    // The flag and the argument have opposite senses, so unequal values mean the wanted state is
    // already set.
    if (mShowOverlay != Disable)
        return;
    mShowOverlay = !Disable;
    // Before Init only the flag is kept; Init builds the pictures itself through SetScale.
    if (mSetUp)
        emit RequestPixmapUpdate();
}

void cMeterWidget::ShowScaleNumbers(bool Show)
{
    // As in DisableOverlay: line scale is the opposite of numbers, so unequal means nothing to do.
    if (mLineScale != Show)
        return;
    mLineScale = !Show;
    if (mSetUp)
        emit RequestPixmapUpdate();
}

void cMeterWidget::SetDisplayStateToggle(bool State)
{
    if (State == mDisplayState)
        return;
    // False selects the grey picture of styles that have one.
    mDisplayState = State;
    emit RequestPixmapUpdate();
}

bool cMeterWidget::UseDisplayValueNoBallistics()
{
    const sMeterStyleRow* row = StyleRow(mStyle);
    // An unknown style answers true, like the default display value style.
    return row ? row->mNoBallistics : true;
}

void cMeterWidget::SetName(const char* Name)
{
    const QString name = QString::fromUtf8(Name ? Name : "");
    setObjectName(name);
    mBar->setObjectName(QStringLiteral("BasicMeterWidget:%1").arg(name));
}

void cMeterWidget::IgnoreMeterSuppression(bool Ignore)
{
    mBar->IgnoreMeterSuppression(Ignore);
}

QSize cMeterWidget::sizeHint() const
{
    return minimumSizeHint();
}

QSize cMeterWidget::minimumSizeHint() const
{
    return mStereoChannel == NOT_STEREO ? QSize(5, 3) : QSize(2, 3);
}

void cMeterWidget::resizeEvent(QResizeEvent* Event)
{
    cMeterWidgetBase::resizeEvent(Event);
    // Without a range there is nothing to scale yet; Init makes both calls below itself.
    if (!mSetUp)
        return;
    SetScale();
    UpdateMeter();
}

void cMeterWidget::paintEvent(QPaintEvent*)
{
    // With caller images the background pixmap is null and the bar alone paints.
    if (!mSetUp || mBackgroundPixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), mBackgroundPixmap);
}

void cMeterWidget::SetScale()
{
    if (!mSetUp) {
        TRACE_ERR("SetScale() on cMeterWidget before Setup() (did you call SetStereo()?)");
        return;
    }
    // Placed before its pixel count is read, so that the count belongs to the new size. A 5x125
    // widget with border 1 gives a 3x123 bar.
    mBar->setGeometry(mBorder, mBorder, width() - 2 * mBorder, height() - 2 * mBorder);
    const int max = mBar->GetMaxPixels();
    mMaxPixels.store(max, std::memory_order_relaxed);
    // A zero range has no pixels per unit: levels are compared with it.
    const int range = std::abs(int(mMaxGain) - int(mMinGain));
    mPixelsPerUnit.store(range ? float(max) / float(range) : 0.0f, std::memory_order_relaxed);
    // The step size comes from the same pixel count, so it has to follow each change of it.
    if (mStepped)
        mPixelsPerStep.store(mNumberOfSteps ? float(max) / float(mNumberOfSteps) : 0.0f,
                             std::memory_order_relaxed);
    // The pictures are made for the bar's size, and factory ones also carry the range and channel
    // in their names, so they are rebuilt here.
    UpdatePixmaps();
}

int cMeterWidget::PixelsFor(int Value) const
{
    const int max = GetMaxPixels();
    // The ends are tested first, so a zero range never gets to its factor of 0: values up to the
    // limit give an empty bar, higher ones a full bar.
    if (Value <= mMinGain)
        return 0;
    if (Value >= mMaxGain)
        return max;
    // Rounds down: over -600 to 0 on 123 pixels the factor is 0.205, so -300 gives 61.5 and lights
    // 61.
    const int pixels =
        int(float(Value - mMinGain) * mPixelsPerUnit.load(std::memory_order_relaxed));
    // The inner max keeps the limits in order for a bar with a negative pixel count, as std::clamp
    // is undefined when the upper limit is below the lower.
    return std::clamp(pixels, 0, std::max(max, 0));
}

void cMeterWidget::UpdateMeter()
{
    const int max = GetMaxPixels();
    const int level = mLevel.load(std::memory_order_relaxed);
    if (mStepped) {
        // The first threshold above the level ends the lit part. With 100 pixels and thresholds
        // -40, -20, -10 and 0, level -15 stops at index 2 and lights 50. If no threshold is above
        // the level, or there are none, the bar stays full.
        int lit = max;
        if (mStepThresholds && mNumberOfSteps > 0) {
            for (int i = 0; i < mNumberOfSteps; ++i) {
                if (level < mStepThresholds[i]) {
                    const float perStep = mPixelsPerStep.load(std::memory_order_relaxed);
                    lit = std::clamp(int(float(i) * perStep), 0, std::max(max, 0));
                    break;
                }
            }
        }
        mBar->SetLevelInPixels(lit);
        return;
    }
    mBar->SetLevelAndPeakInPixels(PixelsFor(level),
                                  PixelsFor(mPeak.load(std::memory_order_relaxed)));
}

void cMeterWidget::UpdatePixmaps()
{
    if (mImages)
        PixmapsFromImages();
    else
        PixmapsFromFactory();
    // Both need a repaint: the bar shows the new pictures, this widget the new background.
    cDrawingUtility::Update(mBar);
    cDrawingUtility::Update(this);
}

void cMeterWidget::PixmapsFromImages()
{
    const QSize barSize = mBar->size();
    auto draw = [&](const QImage& image) {
        // A painter cannot open on an empty pixmap, so an empty bar gets null pictures.
        if (barSize.isEmpty())
            return QPixmap();
        QPixmap pixmap(barSize);
        // A new pixmap has undefined contents; clearing it also keeps the transparent parts of the
        // image transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawImage(QRect(QPoint(0, 0), size()), image);
        return pixmap;
    };
    mBar->SetPixmaps(draw(mImages->InactiveImage), draw(mImages->ActiveImage));
    // Drops a background left from the factory, so paintEvent draws nothing under the images.
    mBackgroundPixmap = QPixmap();
}

void cMeterWidget::PixmapsFromFactory()
{
    const sMeterStyleRow* row = StyleRow(mStyle);
    // Not fatal: an unknown style goes on with the default mono picture.
    if (!row)
        TRACE_ERR("Meter graphics NYI");
    // A style without a stereo form draws its mono picture even when a channel is set.
    const bool stereo = row && row->mStereo && mStereoChannel != NOT_STEREO;
    QString name;
    if (!row)
        name = QStringLiteral("METER_STYLE_DEFAULT");
    else if (stereo)
        name = QString::fromLatin1(row->mStereo);
    else if (!mDisplayState && row->mGrey)
        name = QString::fromLatin1(row->mGrey);
    else
        name = QString::fromLatin1(row->mMono);

    int min = mMinGain;
    int max = mMaxGain;
    // Shifts just the numbers in the request, not the range PixelsFor uses: -60 to 0 with offset
    // 10 asks for -50 to 10.
    if (!row || row->mOffset) {
        min = SWORD(mMinGain + mScaleOffset);
        max = SWORD(mMaxGain + mScaleOffset);
    }
    // Horizontal bars are requested upright and turned at the end: a 200x10 bar asks for a 10x200
    // picture.
    QSize barSize = mBar->size();
    if (mBar->GetAlignment() == cBasicMeterWidget::METER_HORIZONTAL)
        barSize.transpose();

    tFactory* factory = tFactory::Instance();
    if (!stereo) {
        // Requested before the range is added, so the mono background depends on style and size
        // alone. The stereo branch adds channel and range first.
        mBackgroundPixmap = QPixmap::fromImage(
            factory->GetImage<cBasicGraphicsFactory::MeterBorderedBackground>(size(), name));
        // The factory learns the range from this text alone. A complete request reads like
        // "SQUARE_RED_METER Mono Min:**-60** Max:**0** ACTIVE".
        name += QStringLiteral(" Mono Min:**%1** Max:**%2** ").arg(min).arg(max);
    } else {
        const QString channel = mStereoChannel == LEFT_CHANNEL
                                    ? QStringLiteral(" LEFT Min:**%1** Max:**%2** ")
                                    : QStringLiteral(" RIGHT Min:**%1** Max:**%2** ");
        name += channel.arg(min).arg(max);
        mBackgroundPixmap = QPixmap::fromImage(
            factory->GetImage<cBasicGraphicsFactory::StereoMeterBorderedBackground>(size(), name));
    }

    QImage active;
    QImage inactive;
    // The overlay decides the kind of picture: with it the scaled kinds, whose text also names
    // line or numerical scale, without it the plain gradients.
    if (mShowOverlay) {
        const QString activeText =
            name + (mLineScale ? QStringLiteral("ACTIVE_LINE_SCALE")
                               : QStringLiteral("ACTIVE_NUMERICAL_SCALE"));
        const QString inactiveText =
            name + (mLineScale ? QStringLiteral("INACTIVE_LINE_SCALE")
                               : QStringLiteral("INACTIVE_NUMERICAL_SCALE"));
        if (stereo) {
            active = factory->GetImage<cBasicGraphicsFactory::ScaledStereoMeter>(barSize, activeText);
            inactive =
                factory->GetImage<cBasicGraphicsFactory::ScaledStereoMeter>(barSize, inactiveText);
        } else {
            active = factory->GetImage<cBasicGraphicsFactory::ScaledMeter>(barSize, activeText);
            inactive = factory->GetImage<cBasicGraphicsFactory::ScaledMeter>(barSize, inactiveText);
        }
    } else {
        const QString activeText = name + QStringLiteral("ACTIVE");
        const QString inactiveText = name + QStringLiteral("INACTIVE");
        if (stereo) {
            active = factory->GetImage<cBasicGraphicsFactory::StereoMeterGradient>(barSize, activeText);
            inactive =
                factory->GetImage<cBasicGraphicsFactory::StereoMeterGradient>(barSize, inactiveText);
        } else {
            active = factory->GetImage<cBasicGraphicsFactory::MeterGradient>(barSize, activeText);
            inactive = factory->GetImage<cBasicGraphicsFactory::MeterGradient>(barSize, inactiveText);
        }
    }
    QPixmap activePixmap = QPixmap::fromImage(active);
    QPixmap inactivePixmap = QPixmap::fromImage(inactive);
    // Undoes the swapped size from above, so the pictures fit the bar again; null ones are left
    // out.
    if (mBar->GetAlignment() == cBasicMeterWidget::METER_HORIZONTAL) {
        if (!activePixmap.isNull())
            cDrawingUtility::RotateByDegrees(activePixmap, 90.0);
        if (!inactivePixmap.isNull())
            cDrawingUtility::RotateByDegrees(inactivePixmap, 90.0);
    }
    // The inactive picture comes first, as in PixmapsFromImages; swapped, the lit and unlit parts
    // would trade places.
    mBar->SetPixmaps(inactivePixmap, activePixmap);
}
