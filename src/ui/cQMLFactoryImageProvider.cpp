/*
 * Turns an image id into a picture: words at the start of the id, or anywhere in it, pick the kind
 * of graphic, and the style text goes on to the factory with the wanted size. Analyser bars are
 * the exception and are filled here. The tests form one first-match chain, so their order is part
 * of the id format. A request without a usable size gives a null image, and an id that matches
 * nothing gives a magenta block and a trace.
 */
#include "cQMLFactoryImageProvider.h"

#include "ColourPalette.h"
#include "TBNetTrace.h"
#include "cBasicGraphicsFactory.h"

namespace {

typedef cBasicGraphicsFactory F;

// Both matchers are case-sensitive, so "icon_x" does not match "ICON" and ends as an unhandled
// style.
bool StartsWith(const QString& text, const char* word)
{
    return text.startsWith(QLatin1String(word));
}

bool Contains(const QString& text, const char* word)
{
    return text.contains(QLatin1String(word));
}

} // namespace

// The Image type makes the engine call requestImage rather than requestPixmap. That fits the
// forced asynchronous loading, since a QImage, unlike a QPixmap, may be painted outside the GUI
// thread.
cQMLFactoryImageProvider::cQMLFactoryImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image,
                          QQuickImageProvider::ForceAsynchronousImageLoading)
{
}

QImage cQMLFactoryImageProvider::requestImage(const QString& id, QSize* size,
                                              const QSize& requestedSize)
{
    QString style = id;
    // "BI_" is stripped before matching, so "BI_ICON_X" is handled as "ICON_X". It also exempts
    // the id from the size check: such a request reaches the factory even when no size was given.
    if (StartsWith(id, "BI_")) {
        style = id.mid(3);
    } else if (requestedSize.width() < 1 || requestedSize.height() < 1) {
        // Both dimensions are needed, so 120x0 is turned away like an unset size. The caller's
        // size is left unwritten on this path.
        return QImage();
    }

    cBasicGraphicsFactoryInterface* factory = cBasicGraphicsFactoryInterface::Instance();
    bool handled = true;
    QImage image;
    // The factory branches ask for this size, except the slider's, which asks for 40x20 whatever
    // was requested.
    const QSize want = requestedSize;

    // The first match wins, so a longer word must be tested before a shorter one it contains:
    // TINY_GR_METER before GR_METER, ROTARY_DIAL before ROTARY, PANEL before PAN,
    // LIST_SELECTION_HANDLE before LIST_SELECTION. Swapped, "PANEL_X" would be drawn as a pan
    // widget. Two branches cut their word off the style: mid(25) removes exactly
    // METER_BORDERED_BACKGROUND and keeps what follows, while mid(7) removes BUTTON and one
    // character more, the separator.
    if (StartsWith(style, "ICON"))
        image = factory->GetImage<F::Icon>(want, style);
    else if (StartsWith(style, "CELL_STEREO") || StartsWith(style, "CELL"))
        image = factory->GetImage<F::Cell>(want, style);
    else if (StartsWith(style, "SLIDER"))
        image = factory->GetImage<F::ListboxSlider>(QSize(40, 20), style);
    else if (StartsWith(style, "METER_BORDERED_BACKGROUND"))
        image = factory->GetImage<F::MeterBorderedBackground>(want, style.mid(25));
    else if (Contains(style, "GEQ_RTA")) {
        // A plain bar of the analyser; RGB32 has no alpha, so the transparent
        // fill of an inactive bar shows black.
        image = QImage(want, QImage::Format_RGB32);
        // INACTIVE is tested first, so an id holding both INACTIVE and PEAK gives the inactive
        // bar.
        if (Contains(style, "INACTIVE"))
            image.fill(nPalette::TRANSPARENT);
        else if (Contains(style, "PEAK"))
            image.fill(nPalette::RED);
        else
            image.fill(nPalette::GREEN);
    } else if (Contains(style, "TINY_GR_METER") || Contains(style, "TINY_GREY_GR_METER")
               || Contains(style, "TINY_METER") || Contains(style, "PEAK_HOLD_PEAK_BAND_METER")
               || Contains(style, "PEAK_HOLD_METER"))
        image = factory->GetImage<F::MeterGradient>(want, style);
    else if (Contains(style, "GR_METER") || StartsWith(style, "METER_STYLE_")
             || StartsWith(style, "HISTOGRAM") || StartsWith(style, "GREY_HISTOGRAM"))
        image = factory->GetImage<F::ScaledMeter>(want, style);
    else if (StartsWith(style, "METER_STEREO_STYLE_"))
        image = factory->GetImage<F::ScaledStereoMeter>(want, style);
    else if (StartsWith(style, "METER_SCALE"))
        image = factory->GetImage<F::SeparateMeterScale>(want, style);
    else if (StartsWith(style, "BUTTON"))
        image = factory->GetImage<F::ButtonPixmap>(want, style.mid(7));
    else if (StartsWith(style, "TAB"))
        image = factory->GetImage<F::TabBackground>(want, style);
    else if (StartsWith(style, "ROTARY_DIAL"))
        image = factory->GetImage<F::RotaryDial>(want, style);
    else if (StartsWith(style, "ROTARY"))
        image = factory->GetImage<F::Rotary>(want, style);
    else if (StartsWith(style, "VALUE"))
        image = factory->GetImage<F::ValueWidgetBase>(want, style);
    else if (StartsWith(style, "PANEL"))
        image = factory->GetImage<F::Panel>(want, style);
    else if (StartsWith(style, "PAN"))
        image = factory->GetImage<F::PanWidgetBase>(want, style);
    else if (StartsWith(style, "LIST_SELECTION_HANDLE"))
        image = factory->GetImage<F::ListSelectionWidgetHandle>(want, style);
    else if (StartsWith(style, "LIST_SELECTION"))
        image = factory->GetImage<F::ListSelectionWidgetBase>(want, style);
    else if (StartsWith(style, "LIST_ITEM"))
        image = factory->GetImage<F::ListboxItemBackground>(want, style);
    else if (StartsWith(style, "LIST_BOX_BACKGROUND"))
        image = factory->GetImage<F::ListboxBackground>(want, style);
    else if (StartsWith(style, "FX_BUTTON_LOGO_OFF") || StartsWith(style, "COPY_INDICATOR_ICON")
             || StartsWith(style, "PASTE_INDICATOR_ICON")
             || StartsWith(style, "RESET_INDICATOR_ICON") || StartsWith(style, "WHITE_LOCK")
             || StartsWith(style, "LISTEN_INDICATOR_ICON"))
        image = factory->GetImage<F::Icon>(want, style);
    else if (StartsWith(style, "FADER_STYLE_")) {
        // A fader id with neither word leaves the image null while handled stays true: the caller
        // gets a null image and a size of 0x0, without trace or magenta.
        if (Contains(style, "KNOB"))
            image = factory->GetImage<F::FaderKnob>(want, style);
        else if (Contains(style, "BACKGROUND"))
            image = factory->GetImage<F::FaderBackground>(want, style);
    } else if (StartsWith(style, "EDITOR_ARROW"))
        image = factory->GetImage<F::EditorArrow>(want, style);
    else if (StartsWith(style, "GLOW_EFFECT"))
        image = factory->GetImage<F::SelectionGlow>(want, style);
    else if (StartsWith(style, "LED"))
        image = factory->GetImage<F::LED>(want, style);
    else if (StartsWith(style, "RADIO_BUTTON"))
        image = factory->GetImage<F::RadioButton>(want, style);
    else if (StartsWith(style, "PROGRESS_BAR")) {
        // Anything that is not a background is drawn as the bar itself, so this branch has no
        // unmatched case.
        if (Contains(style, "BACKGROUND"))
            image = factory->GetImage<F::ProgressBarBackground>(want, style);
        else
            image = factory->GetImage<F::ProgressBar>(want, style);
    } else if (StartsWith(style, "PAGER_DOT"))
        image = factory->GetImage<F::FlickablePagerDot>(want, style);
    else
        handled = false;

    if (!handled) {
        // A bad id shows on screen at once as a magenta block.
        TRACE_ERR("Unhandled style in cQMLFactoryImageProvider: %s",
                  style.toLocal8Bit().constData());
        if (size)
            *size = requestedSize;
        // A "BI_" id can get here with an invalid size; the QImage is then null and fill does
        // nothing.
        QImage magenta(requestedSize, QImage::Format_RGB32);
        magenta.fill(QColor(0xFF, 0x00, 0xFF));
        return magenta;
    }
    // Reports the size of the image actually returned, which may differ from the requested one.
    if (size)
        *size = image.isNull() ? QSize(0, 0) : image.size();
    return image;
}
