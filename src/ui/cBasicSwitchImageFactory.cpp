/*
 * Builds the pictures of a switch: for each state an up, a down and a disabled face, drawn by the
 * graphics factory from style texts. GetSwitchImages takes the number of states from the style's
 * prefix and only adds words at the end, so the prefix stays where the drawing code can read it.
 * An unknown style is traced but still treated as having two states.
 */
#include "cBasicSwitchImageFactory.h"

#include "TBNetTrace.h"
#include "cBasicGraphicsFactory.h"
#include "cSwitchImages.h"

cSwitchImageFactoryInterface* gProjectSwitchImageFactory = nullptr;

UBYTE cBasicSwitchImageFactory::GetDefaultNumberOfSwitchStates(QString style) const
{
    static const char* const STYLES[] = {
        "BASIC_GREEN_RECT_BUTTON", "BASIC_GREY_RECT_BUTTON", "BASIC_YELLOW_RECT_BUTTON",
        "BASIC_RED_RECT_BUTTON",   "BASIC_BLUE_RECT_BUTTON",
    };
    for (const char* prefix : STYLES) {
        if (style.startsWith(QLatin1String(prefix)))
            return 2;
    }
    TRACE_ERR("Unhandled Style: %s", style.toLocal8Bit().constData());
    return 2;
}

cSwitchImages* cBasicSwitchImageFactory::GetSwitchImages(QSize size, QString style)
{
    const UBYTE states = GetDefaultNumberOfSwitchStates(style);
    // Handed to the caller as a plain pointer; nothing here keeps or deletes it.
    cSwitchImages* images = new cSwitchImages(states);
    cBasicGraphicsFactoryInterface* factory = cBasicGraphicsFactoryInterface::Instance();
    auto store = [&](UBYTE state, const QString& text) {
        // "DOWN*" and "DISABLED*" lean on the closing star of the suffix to
        // make "*DOWN*" and "*DISABLED*".
        images->SetPixmap(state, cSwitchImages::DISPLAY_UP,
                          factory->GetImage<cBasicGraphicsFactory::ButtonPixmap>(size, text));
        images->SetPixmap(
            state, cSwitchImages::DISPLAY_DOWN,
            factory->GetImage<cBasicGraphicsFactory::ButtonPixmap>(size, text + "DOWN*"));
        images->SetPixmap(
            state, cSwitchImages::DISPLAY_DISABLED,
            factory->GetImage<cBasicGraphicsFactory::ButtonPixmap>(size, text + "DISABLED*"));
    };
    store(0, style + QStringLiteral(" *OFF*"));
    // State 1 of style S has the texts "S *State:1*", "S *State:1*DOWN*" and "S
    // *State:1*DISABLED*".
    for (int state = 1; state < states; ++state)
        store(static_cast<UBYTE>(state), style + QStringLiteral(" *State:%1*").arg(state));
    return images;
}
