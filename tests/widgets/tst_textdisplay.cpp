// Text displays rendered offscreen into transparent images, the twin-text
// widget, and the labelled and twin-text layouts.

#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "cFontManager.h"
#include "cLabeledComponent.h"
#include "cTBCCFormat.h"
#include "cTBCCValueInterpreterQObject.h"
#include "cTextDisplay.h"
#include "cTwinTextWidget.h"
#include "cUIUtility.h"
#include "cWidgetWithValue.h"
#include "TestMain.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

// QtTest stores column values in a QVariant, so the enum has to be known to the metatype system
// before addColumn() and QFETCH can use it. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(cUIUtility::eAlignment)

namespace {

// The display as it paints itself, on transparency, without the window
// background.
QImage Render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it must be cleared before the alpha of untouched
    // pixels means anything.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground replaces render()'s default flags, which would
    // fill the transparent parts. The widget does not have to be shown.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The alpha test is what keeps empty areas out: a transparent pixel reads as 0, 0, 0 and would
// otherwise pass for black. It also drops the faint antialiased edges of glyphs.
bool IsDark(QRgb pixel)
{
    return qAlpha(pixel) > 128 && qRed(pixel) < 100 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

} // namespace

// Most tests render a display into an image and check single pixels or the extent of the ink, with
// limits loose enough to tolerate differences in font rasterising.
class tst_TextDisplay : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and data row, paired with cleanup(), so the fonts and other
    // globals start fresh.
    void init() { mGlobals = new cWidgetGlobals; }
    void cleanup()
    {
        delete mGlobals;
        mGlobals = nullptr;
    }

    void defaultDisplayShowsOnlyItsText()
    {
        cTextDisplay display;
        display.SetText(QStringLiteral("X"));
        // The room beyond the size hint keeps the glyph away from the corners, which are expected
        // to stay transparent.
        display.resize(display.sizeHint() + QSize(20, 10));
        const QImage image = Render(display);
        image.save(QDir::temp().filePath("textdisplay-default.png"));
        // These are the last valid pixel indices, one less than the width and height.
        const int w = image.width() - 1, h = image.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // The glyph sits in the centre, black.
        int dark = 0;
        // Scans the middle half in both directions, so ink near the edges does not count as a
        // centred glyph.
        for (int y = h / 4; y <= 3 * h / 4; ++y)
            for (int x = w / 4; x <= 3 * w / 4; ++x)
                dark += IsDark(image.pixel(x, y)) ? 1 : 0;
        QVERIFY(dark > 4);
        QVERIFY(!display.GetPixmap().isNull());
    }

    // The first row is the opaque case; the others each change one property of it, and that alone
    // has to end the opacity.
    void opaqueOnlyWhenNothingShowsThrough_data()
    {
        QTest::addColumn<int>("backgroundAlpha");
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("borderAlpha");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("opaque") << 255 << 0 << 255 << true;
        QTest::newRow("translucent border") << 255 << 0 << 128 << false;
        QTest::newRow("rounded") << 255 << 3 << 255 << false;
        QTest::newRow("translucent background") << 200 << 0 << 255 << false;
    }
    void opaqueOnlyWhenNothingShowsThrough()
    {
        QFETCH(int, backgroundAlpha);
        QFETCH(int, radius);
        QFETCH(int, borderAlpha);
        QFETCH(bool, opaque);
        cTextDisplay display(QStringLiteral("Gain"), cFontManager::Instance()->mWhiteTextStyle);
        display.resize(60, 24);
        display.SetBackground(QColor(10, 20, 30, backgroundAlpha));
        display.SetCornerRadius(radius);
        display.SetBorderColour(QColor(200, 0, 0, borderAlpha));
        // WA_OpaquePaintEvent promises Qt that the widget paints all of its pixels, so Qt skips
        // clearing behind it. With a rounded corner or a translucent colour that promise would
        // leave stale pixels showing. The style sheet is set in the opaque case and empty
        // otherwise.
        QCOMPARE(display.testAttribute(Qt::WA_OpaquePaintEvent), opaque);
        QCOMPARE(display.styleSheet().isEmpty(), !opaque);
        const QImage image = Render(display);
        if (opaque) {
            image.save(QDir::temp().filePath("textdisplay-opaque.png"));
            // The default border is one pixel wide, so (0, 0) shows the border colour and (1, 1)
            // already the background.
            QCOMPARE(QColor(image.pixel(1, 1)), QColor(10, 20, 30));
            QCOMPARE(QColor(image.pixel(0, 0)), QColor(200, 0, 0));
        }
    }

    void emptyTextPaintsBorderAndBackground()
    {
        cTextDisplay display(QString(), cFontManager::Instance()->mBlackTextStyle);
        display.resize(30, 20);
        display.SetBackground(QColor(10, 20, 30));
        display.SetBorderColour(QColor(200, 0, 0));
        display.SetBorderWidth(2);
        const QImage image = Render(display);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // A border of 2 on a 30 x 20 display leaves columns 2 to 27 and rows 2 to 17 for
                // the background. All 600 pixels are checked, so a gap between border and
                // background would show.
                const bool inside = x >= 2 && x < 28 && y >= 2 && y < 18;
                QCOMPARE(QColor(image.pixel(x, y)),
                         inside ? QColor(10, 20, 30) : QColor(200, 0, 0));
            }

        // A zero-size display never renders.
        cTextDisplay empty;
        empty.SetText(QStringLiteral("X"));
        empty.resize(0, 0);
        empty.show();
        // Lets the events from show() arrive, so that a render would have had its chance before
        // the pixmap is checked.
        QCoreApplication::processEvents();
        QVERIFY(empty.GetPixmap().isNull());
    }

    void changesRenderAgain()
    {
        cTextDisplay display(QStringLiteral("A"), cFontManager::Instance()->mBlackTextStyle);
        display.resize(40, 24);
        QSignalSpy visuals(&display, &cTextDisplay::UpdateVisuals);
        display.SetMargin(0); // unchanged: nothing
        // Margin 0 and border width 1 are the defaults, so neither call changes anything.
        display.SetBorderWidth(1);
        display.SetActiveColour(QColor(1, 2, 3)); // inactive: nothing to redraw
        QCOMPARE(visuals.count(), 0);
        // Signals without comparing with the old value, unlike the setters above. Together with
        // SetActive() this makes the two updates.
        display.SetIndent(-1); // always
        display.SetActive(true);
        QCOMPARE(visuals.count(), 2);
        // The active colour paints the text.
        display.SetActiveColour(QColor(0, 0, 255));
        const QImage image = Render(display);
        bool blue = false;
        // One strongly blue pixel is enough, so both loops stop at the first. The thresholds leave
        // room for antialiasing.
        for (int y = 0; y < image.height() && !blue; ++y)
            for (int x = 0; x < image.width() && !blue; ++x)
                blue = qAlpha(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200
                       && qRed(image.pixel(x, y)) < 50;
        QVERIFY(blue);
    }

    void verticalTextReadsTopToBottom()
    {
        cTextDisplay display(QStringLiteral("LOW"), cFontManager::Instance()->mBlackTextStyle);
        display.SetTextOrientation(Qt::Vertical);
        display.resize(40, 120);
        const QImage image = Render(display);
        image.save(QDir::temp().filePath("textdisplay-vertical.png"));
        // Grows into the bounding box of the dark pixels. Uniting with a null QRect gives the
        // other rectangle, so the first pixel needs no special case.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsDark(image.pixel(x, y)))
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(ink.height() > 2 * ink.width());
        // Turned clockwise, the first letter's stem (the L's) lies across
        // the top of the ink; turned the other way the W would be there.
        int stem = 0;
        // The top two rows are taken together, as the edge of the stem may be too faint in the
        // first.
        for (int x = ink.left(); x <= ink.right(); ++x)
            stem += IsDark(image.pixel(x, ink.top())) || IsDark(image.pixel(x, ink.top() + 1)) ? 1 : 0;
        // Asks for at least 70 percent of the ink's width in integer arithmetic: for ink 20 pixels
        // wide, 14 columns must be dark.
        QVERIFY2(stem * 10 >= ink.width() * 7, qPrintable(QString::number(stem)));
    }

    void sizeHintsFollowTheText()
    {
        cTextDisplay display(QStringLiteral("Hi"), cFontManager::Instance()->mBlackTextStyle);
        const QSize shortHint = display.sizeHint();
        display.SetText(QStringLiteral("Hi there, a longer text"));
        QVERIFY(display.sizeHint().width() > shortHint.width());
        display.SetMargin(5);
        QCOMPARE(display.DocumentRect(), display.contentsRect().adjusted(5, 5, -5, -5));
        // The margin counts on both sides, so a margin of 5 adds 10 to the height. The text is
        // longer but still on one line, so it adds nothing.
        QCOMPARE(display.sizeHint().height(), shortHint.height() + 10);
    }

    void labelledLayout_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("labelY");
        QTest::addColumn<int>("componentY");
        // In a 100 x 100 area with spacing 2, the label below sits at 100 - 20 = 80 with the
        // component at 0. Above, the component starts after the label and the gap, at 20 + 2 = 22.
        // An unknown alignment leaves both at 0.
        QTest::newRow("label below") << 1 << 80 << 0;
        QTest::newRow("label above") << 0 << 0 << 22;
        QTest::newRow("other alignment") << 5 << 0 << 0;
    }
    void labelledLayout()
    {
        QFETCH(int, alignment);
        QFETCH(int, labelY);
        QFETCH(int, componentY);
        QWidget container;
        auto* layout = new cLabeledComponentLayout(2, eLabelAlignment(alignment), &container);
        auto* label = new QWidget;
        label->setFixedSize(30, 20);
        auto* component = new QWidget;
        component->setFixedSize(50, 40);
        layout->SetLabel(label);
        layout->SetComponent(component);
        QCOMPARE(label->parentWidget(), &container);
        // Called directly, so the container does not have to be shown for the layout to place its
        // children.
        layout->setGeometry(QRect(0, 0, 100, 100));
        // Both are centred across: (100 - 30) / 2 = 35 for the label and (100 - 50) / 2 = 25 for
        // the component.
        QCOMPARE(label->geometry(), QRect(35, labelY, 30, 20));
        QCOMPARE(component->geometry(), QRect(25, componentY, 50, 40));
        // As wide as the wider of the two, and as high as both with the gap: 20 + 2 + 40 = 62.
        QCOMPARE(layout->minimumSize(), QSize(50, 62));
        QCOMPARE(layout->count(), 2);
        // A child that goes takes its item with it.
        delete label;
        QCOMPARE(layout->count(), 1);
        // The indices close up, so the component moves to index 0 once the label has gone.
        QCOMPARE(layout->itemAt(0)->widget(), component);
    }

    void twinTextsShareOneBaseline_data()
    {
        QTest::addColumn<cUIUtility::eAlignment>("alignment");
        QTest::addColumn<bool>("traced");
        QTest::newRow("left") << cUIUtility::ALIGN_LEFT << false;
        QTest::newRow("centred") << cUIUtility::ALIGN_CENTRE << false;
        QTest::newRow("right") << cUIUtility::ALIGN_RIGHT << false;
        // A value outside the three handled alignments is logged and leaves the text at x 0, not
        // at the left of the area.
        QTest::newRow("unhandled") << cUIUtility::eAlignment(3) << true;
    }
    void twinTextsShareOneBaseline()
    {
        QFETCH(cUIUtility::eAlignment, alignment);
        QFETCH(bool, traced);
        cRecordingLogger logger;
        cFontManager* fonts = cFontManager::Instance();
        const sFontStyle big{fonts->mScaledFonts[25].mFont, fonts->mBlackTextStyle.mColour};
        const sFontStyle small{fonts->mScaledFonts[4].mFont, fonts->mBlackTextStyle.mColour};
        QWidget parent;
        cTextDisplay value(QStringLiteral("-12.5"), big, &parent);
        cTextDisplay units(QStringLiteral(" dB"), small, &parent);
        const QRect area(10, 5, 300, 80);
        cUIUtility::LayoutTwinTextDisplays(area, &value, &units, alignment);

        // Without different ascents the baseline check below would hold even if both texts simply
        // shared one top edge.
        QVERIFY(value.GetAscent() > units.GetAscent());
        // The baseline lies one ascent below a text's top, so the smaller units text has to start
        // lower than the value.
        QCOMPARE(value.y() + value.GetAscent(), units.y() + units.GetAscent());
        // The value alone is centred vertically in the area; the units follow its baseline.
        QCOMPARE(value.y(), area.top() + (area.height() - value.sizeHint().height()) / 2);
        QCOMPARE(value.size(), value.sizeHint());
        QCOMPARE(units.x(), value.x() + value.width());
        const int width = value.width() + units.width();
        // With the area from x 10 and 300 wide, texts 100 wide together would start at 10, 110 or
        // 210.
        const int expectedX = alignment == cUIUtility::ALIGN_LEFT     ? area.left()
                              : alignment == cUIUtility::ALIGN_CENTRE ? area.left() + (300 - width) / 2
                              : alignment == cUIUtility::ALIGN_RIGHT  ? area.left() + 300 - width
                                                                      : 0;
        QCOMPARE(value.x(), expectedX);
        QCOMPARE(logger.Count("Unhandled enum value"), traced ? 1 : 0);
    }

    void twinTextShowsTheCurrentValueAtOnce()
    {
        // 0x8000 stands for 0 dB and 256 steps make one dB, so this start value reads -6.0 dB.
        cTBCCValueInterpreterQObject interpreter(0x8000 - 6 * 256, &TBCC_GAIN_DB_1DP, nullptr);
        cFontManager* fonts = cFontManager::Instance();
        cTwinTextWidget twin(fonts->mBlackTextStyle, fonts->mGreyTextStyle);
        twin.ConnectToValueInterpreter(&interpreter);
        // Connecting has to fetch the current value itself, as the interpreter has emitted nothing
        // so far.
        QCOMPARE(twin.GetValueText()->GetText(), QStringLiteral("-6.0"));
        QCOMPARE(twin.GetUnitsText()->GetText(), QStringLiteral(" dB"));
        interpreter.EmitInterpretedValue(0x8000);
        // Delivers whatever the emission posted before the text is read.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(twin.GetValueText()->GetText(), QStringLiteral("0.0"));

        // The texts light up with the control's highlight.
        cTestUserControl control(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        twin.ConnectToExternalControlState(&control);
        // Connected twice on purpose: a single connect and a single disconnect of the control must
        // still switch the highlight on and off.
        twin.ConnectToExternalControlState(&control);
        control.ConnectedToExternalControl();
        QVERIFY(twin.GetValueText()->IsActive());
        QVERIFY(twin.GetUnitsText()->IsActive());
        control.DisconnectedFromExternalControl();
        QVERIFY(!twin.GetUnitsText()->IsActive());

        // A widget with its value below it.
        auto* knob = new QWidget;
        knob->setFixedSize(40, 40);
        cWidgetWithValue withValue(knob, &interpreter, fonts->mBlackTextStyle, 2, LABEL_BELOW);
        QCOMPARE(withValue.GetTwinText()->GetValueText()->GetText(), QStringLiteral("0.0"));
        withValue.resize(withValue.sizeHint());
        withValue.show();
        // The positions below depend on the layout having run, which is certain once the window is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&withValue));
        QCOMPARE(knob->y(), 0);
        // The value lies below the knob's 40 pixels and the gap of 2, so it starts at 42 or lower.
        QVERIFY(withValue.GetTwinText()->y() >= 42);
    }

    void labelTakesTheWidgetsPlace()
    {
        QWidget parent;
        auto* knob = new QWidget(&parent);
        knob->setGeometry(10, 20, 50, 60);
        // Label() slips a new widget in between the knob and its parent. That widget takes over
        // the knob's parent and geometry, and the knob becomes its child, so whatever placed the
        // knob before now places both.
        cLabeledComponent* labelled =
            cUIUtility::Label(knob, QStringLiteral("Input\n Gain"), cFontManager::Instance()->mBlackTextStyle);
        QVERIFY(labelled);
        QCOMPARE(labelled->parentWidget(), &parent);
        QCOMPARE(labelled->geometry(), QRect(10, 20, 50, 60));
        QCOMPARE(knob->parentWidget(), labelled);
        // The names come from the label text without its line break and space. The text shown
        // keeps them.
        QCOMPARE(labelled->objectName(), QStringLiteral("InputGain"));
        QCOMPARE(knob->objectName(), QStringLiteral("InputGain"));
        QCOMPARE(labelled->GetLabel()->objectName(), QStringLiteral("InputGainLabel"));
        auto* text = qobject_cast<cTextDisplay*>(labelled->GetLabel());
        QVERIFY(text);
        QCOMPARE(text->GetText(), QStringLiteral("Input\n Gain"));

        // The sized form fixes the widget's size first.
        auto* fader = new QWidget(&parent);
        // A new widget has no useful geometry to take over, so this form is given the size for the
        // component itself, not for the whole with its label.
        cLabeledComponent* sized = cUIUtility::Label(fader, QStringLiteral("Level"),
                                                     cFontManager::Instance()->mBlackTextStyle,
                                                     QSize(20, 90));
        QCOMPARE(fader->size(), QSize(20, 90));
        QCOMPARE(sized->GetComponent(), fader);
    }

private:
    cWidgetGlobals* mGlobals = nullptr;
};

ZRM_TEST_MAIN(tst_TextDisplay)
#include "tst_textdisplay.moc"
