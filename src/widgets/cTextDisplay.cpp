/*
 * Renders a text with its border and background into a cached pixmap and computes the size hints
 * that layouts ask for. Setters store a property and emit UpdateVisuals, which marks the pixmap
 * stale, so several changes before a paint cost one rendering. Setters that affect the text's
 * extent also drop the cached hints and call updateGeometry. Font and text colour are held as
 * pointers into an sFontStyle, so that style must outlive its use here.
 */
#include "cTextDisplay.h"

#include "ColourPalette.h"
#include "cDrawingUtility.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

cTextDisplay::cTextDisplay(QWidget* Parent)
    : cSquishableWidget(Parent)
    , mFont(&cFontManager::Instance()->mBlackTextStyle.mFont)
    , mTextColour(&cFontManager::Instance()->mBlackTextStyle.mColour)
{
    Construct();
}

cTextDisplay::cTextDisplay(QString Text, const sFontStyle& Style, QWidget* Parent)
    : cSquishableWidget(Parent), mText(Text), mFont(&Style.mFont), mTextColour(&Style.mColour)
{
    Construct();
}

cTextDisplay::~cTextDisplay() = default;

void cTextDisplay::Construct()
{
    mActiveColour = nPalette::ORANGE;
    mBackground = nPalette::TRANSPARENT;
    mBorderColour = nPalette::TRANSPARENT;
    // Besides the alignment this integer carries a text flag, which measuring and drawing both
    // receive.
    mAlignment = int(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::TextExpandTabs;
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label));
    connect(this, &cTextDisplay::UpdateVisuals, this, &cTextDisplay::UpdatePixmap);
    // Queued also for calls from the GUI thread, so visibility changes when the event loop runs
    // and not inside ThreadSafeSetVisible.
    connect(this, &cTextDisplay::CallSetVisible, this, &QWidget::setVisible, Qt::QueuedConnection);
}

void cTextDisplay::InvalidateHints()
{
    mHintsValid = false;
}

void cTextDisplay::TextChanged(QString Text)
{
    SetText(Text);
}

void cTextDisplay::SetText(QString Text)
{
    mText = Text;
    // The hints go first: a layout that reacts to updateGeometry asks for them again and would
    // otherwise get the size of the old text.
    InvalidateHints();
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::UpdateLabel()
{
    InvalidateHints();
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::SetFontStyle(const sFontStyle& Style)
{
    // Addresses are compared, not contents, so setting the same style again does nothing even if
    // its font was altered in place. A change of colour alone leaves the size as it is and needs
    // only a repaint.
    if (&Style.mFont != mFont) {
        mFont = &Style.mFont;
        mTextColour = &Style.mColour;
        InvalidateHints();
        updateGeometry();
        emit UpdateVisuals();
    } else if (&Style.mColour != mTextColour) {
        mTextColour = &Style.mColour;
        emit UpdateVisuals();
    }
}

void cTextDisplay::SetActiveColour(QColor Colour)
{
    if (Colour == mActiveColour)
        return;
    mActiveColour = Colour;
    // The active colour is visible only while the display is active; otherwise storing it is
    // enough.
    if (mActive)
        emit UpdateVisuals();
}

void cTextDisplay::SetActive(bool Active)
{
    if (Active == mActive)
        return;
    mActive = Active;
    emit UpdateVisuals();
}

void cTextDisplay::UpdateOpaque()
{
    const bool opaque =
        mBackground.alpha() == 255 && mCornerRadius == 0 && mBorderColour.alpha() == 255;
    if (opaque == testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    // With this attribute Qt does not clear the area before paintEvent, so it must go as soon as a
    // pixel may stay transparent, such as outside a rounded corner. Otherwise old content could
    // show there.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    setStyleSheet(opaque ? QStringLiteral("background-color: rgb(77, 77, 79);") : QString());
}

void cTextDisplay::SetBackground(QColor Colour)
{
    mBackground = Colour;
    UpdateOpaque();
    emit UpdateVisuals();
}

void cTextDisplay::SetBorderColour(QColor Colour)
{
    mBorderColour = Colour;
    UpdateOpaque();
    emit UpdateVisuals();
}

void cTextDisplay::SetCornerRadius(int Radius)
{
    mCornerRadius = Radius;
    UpdateOpaque();
    emit UpdateVisuals();
}

void cTextDisplay::SetBorderWidth(int Width)
{
    if (Width == mBorderWidth)
        return;
    mBorderWidth = Width;
    emit UpdateVisuals();
}

void cTextDisplay::SetAlignment(Qt::Alignment Alignment)
{
    const int alignment = int(Alignment) & ALIGNMENT_MASK;
    if (alignment == (mAlignment & ALIGNMENT_MASK))
        return;
    // Only the bits under the mask are replaced, so TextExpandTabs, which lies above them,
    // survives.
    mAlignment = (mAlignment & ~ALIGNMENT_MASK) | alignment;
    InvalidateHints();
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::SetIndent(SWORD Indent)
{
    mIndent = Indent;
    InvalidateHints();
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::SetTextOrientation(Qt::Orientation Orientation)
{
    mOrientation = Orientation;
    InvalidateHints();
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::SetMargin(int Margin)
{
    if (Margin == mMargin)
        return;
    mMargin = Margin;
    InvalidateHints();
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::ThreadSafeSetVisible(bool Visible)
{
    emit CallSetVisible(Visible);
}

sScaledFont& cTextDisplay::MetricsEntry() const
{
    cFontManager* fonts = cFontManager::Instance();
    // The address decides, because mFont may point straight into a manager entry. Metrics stored
    // in that entry then serve other displays using the same font.
    for (sScaledFont& entry : fonts->mScaledFonts)
        if (&entry.mFont == mFont)
            return entry;
    // Another font (a base font, or one owned elsewhere): measured for this
    // display only; a new font measures again.
    if (!(mOwnMetrics.mFont == *mFont)) {
        mOwnMetrics.mFont = *mFont;
        mOwnMetrics.mMetricsValid = false;
    }
    return mOwnMetrics;
}

int cTextDisplay::GetAscent() const
{
    sScaledFont& entry = MetricsEntry();
    if (!entry.mMetricsValid) {
        const QFontMetrics metrics(*mFont);
        entry.mAscent = metrics.ascent();
        entry.mDescent = metrics.descent();
        // One more than the sum: an ascent of 11 and a descent of 3 give a height of 15.
        entry.mHeight = entry.mAscent + entry.mDescent + 1;
        entry.mMetricsValid = true;
    }
    return entry.mAscent;
}

QSize cTextDisplay::contentSize() const
{
    // Called for its side effect: it fills the metrics entry, without which mHeight below might
    // not be set yet.
    GetAscent();
    return QSize(QFontMetrics(*mFont).horizontalAdvance(mText), MetricsEntry().mHeight);
}

QRect cTextDisplay::DocumentRect() const
{
    QRect rect = contentsRect().adjusted(mMargin, mMargin, -mMargin, -mMargin);
    // An indent below 1 counts as none. It moves only the edge the text is aligned to, after left
    // and right are swapped for right-to-left layouts; centred text gets none on that axis. With
    // contents 100 wide, margin 2, indent 5 and left alignment, the text starts at 7 and has 91
    // pixels.
    if (mIndent >= 1) {
        const int alignment =
            int(QStyle::visualAlignment(layoutDirection(), Qt::Alignment(mAlignment)));
        if (alignment & Qt::AlignLeft)
            rect.setLeft(rect.left() + mIndent);
        else if (alignment & Qt::AlignRight)
            rect.setRight(rect.right() - mIndent);
        if (alignment & Qt::AlignTop)
            rect.setTop(rect.top() + mIndent);
        else if (alignment & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - mIndent);
    }
    return rect;
}

QSize cTextDisplay::SizeForWidth(int Width) const
{
    // A minimum width set on the widget overrides smaller requests, including the -1 that stands
    // for no limit: with a minimum of 50, -1 measures at 50.
    if (minimumWidth() > 0)
        Width = std::max(Width, minimumWidth());
    const int alignment =
        int(QStyle::visualAlignment(layoutDirection(), Qt::Alignment(mAlignment)));
    int horizontalMargin = 2 * mMargin;
    int verticalMargin = 2 * mMargin;
    if (mIndent >= 1) {
        if (alignment & (Qt::AlignLeft | Qt::AlignRight))
            horizontalMargin += mIndent;
        if (alignment & (Qt::AlignTop | Qt::AlignBottom))
            verticalMargin += mIndent;
    }
    const QMargins margins = contentsMargins();
    // This mirrors DocumentRect: width 100, margin 2, indent 5, left-aligned and without contents
    // margins leaves 100 - 9 = 91. A negative width is measured as 2000.
    const int available =
        (Width < 0 ? 2000 : Width) - margins.left() - margins.right() - horizontalMargin;
    // Only the size of the result is used, so the centring flags, which merely shift the
    // rectangle, are left out.
    const QRect bounds = QFontMetrics(*mFont).boundingRect(
        0, 0, available, 2000, alignment & ~(Qt::AlignHCenter | Qt::AlignVCenter), mText);
    const QSize size(bounds.width() + horizontalMargin + margins.left() + margins.right(),
                     bounds.height() + verticalMargin + margins.top() + margins.bottom());
    return size.expandedTo(minimumSize());
}

QSize cTextDisplay::minimumSizeHint() const
{
    // The policy is part of the cache key because setSizePolicy does not pass through
    // InvalidateHints.
    if (mHintsValid && sizePolicy() == mHintsPolicy)
        return mMinimumSizeHint;
    mHintsValid = true;
    mSizeHint = SizeForWidth(-1);
    const int minimumWidth = SizeForWidth(0).width();
    const int minimumHeight = std::min(SizeForWidth(QWIDGETSIZE_MAX).height(), mSizeHint.height());
    mMinimumSizeHint = QSize(minimumWidth, minimumHeight);
    mHintsPolicy = sizePolicy();
    return mMinimumSizeHint;
}

QSize cTextDisplay::sizeHint() const
{
    // Called for its side effect: minimumSizeHint refreshes both cached sizes together.
    if (!mHintsValid || sizePolicy() != mHintsPolicy)
        minimumSizeHint();
    return mSizeHint;
}

int cTextDisplay::heightForWidth(int Width) const
{
    return SizeForWidth(Width).height();
}

QPixmap cTextDisplay::CreatePixmap()
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return QPixmap();
    QPixmap pixmap(w, h);
    // A new pixmap has undefined content, and the area outside rounded corners is not painted
    // afterwards.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    cDrawingUtility::SetHighQuality(painter);

    QPainterPath border;
    border.addRoundedRect(QRectF(0, 0, w, h), mCornerRadius, mCornerRadius, Qt::AbsoluteSize);
    // The border is a filled shape over the whole area, and the background is painted on top,
    // inset by the border width. A transparent background therefore leaves the border colour
    // visible everywhere.
    painter.fillPath(border, mBorderColour);
    QPainterPath inside;
    // Reducing the radius keeps both arcs concentric: radius 6 with border 1 gives 5. Radius 0
    // gives -1, which Qt draws as a square corner.
    const double insideRadius = mCornerRadius - mBorderWidth;
    inside.addRoundedRect(
        QRectF(mBorderWidth, mBorderWidth, w - 2 * mBorderWidth, h - 2 * mBorderWidth),
        insideRadius, insideRadius, Qt::AbsoluteSize);
    painter.fillPath(inside, mBackground);

    if (!mText.isEmpty()) {
        QFont font(*mFont);
        QRect rect = DocumentRect();
        if (mOrientation == Qt::Vertical) {
            // Turned clockwise, reading top to bottom, letters spaced out.
            painter.translate(w, 0);
            // After the shift and the turn, a local point (x, y) lands at (w - y, x): with w = 40,
            // (10, 5) is drawn at (35, 10). Local x thus runs down the widget, which is why the
            // rectangle swaps width and height.
            painter.rotate(90);
            rect = QRect(0, 0, rect.height(), rect.width());
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        }
        painter.setFont(font);
        painter.setPen(mActive ? mActiveColour : *mTextColour);
        const int flags =
            int(QStyle::visualAlignment(layoutDirection(), Qt::Alignment(mAlignment)))
            | int(mTextWrapMode);
        painter.drawText(rect, flags, mText);
    }
    return pixmap;
}

void cTextDisplay::UpdatePixmap()
{
    // Marked even when the widget is empty and no repaint is requested, so the first paint at a
    // real size renders.
    mPixmapStale = true;
    if (!rect().isEmpty())
        cDrawingUtility::Update(this);
}

void cTextDisplay::paintEvent(QPaintEvent*)
{
    if (mPixmapStale) {
        mPixmapStale = false;
        mPixmap = CreatePixmap();
    }
    if (!mPixmap.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, mPixmap);
    }
}

void cTextDisplay::resizeEvent(QResizeEvent* event)
{
    cSquishableWidget::resizeEvent(event);
    // The pixmap has exactly the widget's size, so a new size needs a new rendering.
    UpdatePixmap();
}
