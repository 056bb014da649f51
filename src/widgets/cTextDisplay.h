#pragma once
// A label that draws its border, background and text once into a pixmap
// and only copies that pixmap when painted. It sizes itself like a standard
// plain-text label. GUI thread; ThreadSafeSetVisible may be called from any
// thread. Every change of text, font, colours, border, alignment, margin,
// indent or orientation leads through UpdateVisuals to one new rendering at
// the next paint.

#include "TBNetTypes.h"
#include "cFontManager.h"
#include "cSquishableWidget.h"

#include <QColor>
#include <QPixmap>
#include <QSizePolicy>

class cTextDisplay : public cSquishableWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ GetText WRITE SetText)

public:
    // Empty text in the font manager's default style (black 12-point).
    explicit cTextDisplay(QWidget* Parent = nullptr);
    cTextDisplay(QString Text, const sFontStyle& Style, QWidget* Parent = nullptr);
    ~cTextDisplay() override;

    QString GetText() const { return mText; }
    void SetFontStyle(const sFontStyle& Style);
    void SetActiveColour(QColor Colour);
    void SetBackground(QColor Colour);
    void SetBorderColour(QColor Colour);
    void SetCornerRadius(int Radius);
    void SetBorderWidth(int Width);
    void SetAlignment(Qt::Alignment Alignment);
    Qt::Alignment Alignment() const { return Qt::Alignment(mAlignment & ALIGNMENT_MASK); }
    void SetIndent(SWORD Indent);
    SWORD Indent() const { return mIndent; }
    void SetTextOrientation(Qt::Orientation Orientation);
    void SetMargin(int Margin);
    int Margin() const { return mMargin; }
    void SetTextWrapMode(Qt::TextFlag Mode) { mTextWrapMode = Mode; }

    bool IsActive() const { return mActive; }
    QColor GetActiveColour() const { return mActiveColour; }
    QColor GetBackground() const { return mBackground; }
    QColor GetBorderColour() const { return mBorderColour; }
    const QFont& GetFont() const { return *mFont; }
    // The cached rendering; null until the first paint at a non-empty size.
    const QPixmap& GetPixmap() const { return mPixmap; }

    // Ascent of the display's font, measured once per font entry.
    int GetAscent() const;
    // (advance width of the text, font height).
    QSize contentSize() const;
    // The contents rectangle less the margin and the indent.
    QRect DocumentRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int Width) const override;

signals:
    void UpdateVisuals();
    void CallSetVisible(bool Visible);

public slots:
    void TextChanged(QString Text);
    void SetText(QString Text);
    void SetActive(bool Active);
    void ThreadSafeSetVisible(bool Visible);

private slots:
    void UpdateLabel();
    void UpdatePixmap();

protected:
    virtual QPixmap CreatePixmap();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The low nine bits of the alignment flags are the alignment proper.
    static constexpr int ALIGNMENT_MASK = 0x1FF;

    void Construct();
    void InvalidateHints();
    // Opaque painting when nothing shows through: an opaque background and
    // border and square corners.
    void UpdateOpaque();
    QSize SizeForWidth(int Width) const;
    // The metrics cache of the font: the font manager's entry when the font
    // is one of its scaled fonts, else the display's own.
    sScaledFont& MetricsEntry() const;

    QString mText;
    const QFont* mFont;
    const QColor* mTextColour;
    QColor mActiveColour;
    bool mActive = false;
    QColor mBackground;
    QColor mBorderColour;
    int mCornerRadius = 0;
    int mBorderWidth = 1;
    QPixmap mPixmap;
    bool mPixmapStale = false;
    int mAlignment;
    SWORD mIndent = -1;
    Qt::Orientation mOrientation = Qt::Horizontal;
    int mMargin = 0;
    mutable QSize mSizeHint{-1, -1};
    mutable QSize mMinimumSizeHint{-1, -1};
    mutable bool mHintsValid = false;
    mutable QSizePolicy mHintsPolicy;
    Qt::TextFlag mTextWrapMode = Qt::TextWordWrap;
    // Used only for fonts that are not font-manager entries.
    mutable sScaledFont mOwnMetrics;
};
