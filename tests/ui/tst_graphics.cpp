// The drawn graphics: geometry and colours sampled on flat regions (never
// on glyphs or anti-aliased edges), and the rows that drawn labels cover.

#include "ColourPalette.h"
#include "TBNetTestSupport.h"
#include "cBasicGraphicsFactory.h"
#include "cTestingModulesFontManager.h"
#include "TestMain.h"

#include <QFontMetrics>
#include <QtTest>

#include <set>

namespace ZRM_TOPIC
{

using namespace nPalette;
typedef cBasicGraphicsFactory F;

namespace {

// Gives a colour in the form that QImage::pixel returns, so that alpha is compared along with the
// three channels.
QRgb Rgba(const QColor& colour)
{
    return colour.rgba();
}

// Whether every pixel of the rectangle is the colour.
bool AllOf(const QImage& image, const QRect& area, QRgb colour)
{
    // QRect::bottom and right name the last row and column inside the rectangle, hence <=. An
    // empty rectangle has bottom = top - 1, so the loops do not run and the answer is true.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != colour)
                return false;
    return true;
}

bool AllOf(const QImage& image, QRgb colour)
{
    // A null image has an empty rectangle and so passes as well. Where a null result matters, the
    // tests ask isNull separately.
    return AllOf(image, image.rect(), colour);
}

// Rows of the area holding a pixel of the text: light and mostly opaque.
int TextRows(const QImage& image, const QRect& area)
{
    int rows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The darkest channel must exceed 150, which keeps near-white text and rejects
            // saturated colours: pure red has a darkest channel of 0.
            if (qAlpha(pixel) > 128 && qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel))) > 150) {
                ++rows;
                // One such pixel is enough; leaving the row here counts it once.
                break;
            }
        }
    }
    return rows;
}

// Rows holding any pixel that is not fully transparent.
std::set<int> PaintedRows(const QImage& image)
{
    // The set keeps the rows in ascending order without repeats, so scaleMarks can compare them
    // directly with its sorted list.
    std::set<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)))
                rows.insert(y);
    return rows;
}

} // namespace

class tst_Graphics : public QObject
{
    Q_OBJECT

private slots:
    // Drawn texts take the font manager's fonts, which main makes first.
    void initTestCase() { cTestingModulesFontManager::Init(); }
    // Runs once after the last test. The fonts stay alive for the whole class, since
    // labelsAreWhole reads them from the font manager directly.
    void cleanupTestCase() { cTestingModulesFontManager::Cleanup(); }

    // Meters.

    void squareGreenMeterIsFlat()
    {
        const QImage image = F::MeterGradient::GetPixmap(QSize(8, 50), "SQUARE_GREEN_METER");
        // This format stores colours without premultiplied alpha, so the pixel values can be
        // compared exactly.
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QVERIFY(AllOf(image, qRgba(0, 255, 0, 255)));
    }

    void threeColourBands_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("high");
        QTest::addColumn<QColor>("middle");
        QTest::addColumn<QColor>("low");
        // The limits are in 1/256 dB, so 6144 is 24 dB. Red reaches down to 14 dB: (24 - 14) / 24
        // of 100 rows is 41.7, cut to 41. The yellow band ends at row 87, which fits a limit of 3
        // dB: 21 / 24 gives 87.5. The last 13 rows are green.
        QTest::newRow("active") << "SQUARE_THREE_COLOUR_METER Min:**0** Max:**6144**"
                                << QColor(255, 0, 0) << QColor(255, 255, 0) << QColor(0, 255, 0);
        QTest::newRow("inactive") << "SQUARE_THREE_COLOUR_METER INACTIVE Min:**0** Max:**6144**"
                                  << QColor(112, 0, 0) << QColor(111, 112, 0) << QColor(0, 112, 0);
    }
    void threeColourBands()
    {
        QFETCH(QString, style);
        QFETCH(QColor, high);
        QFETCH(QColor, middle);
        QFETCH(QColor, low);
        const QImage image = F::MeterGradient::GetPixmap(QSize(8, 100), style);
        // The three rectangles meet without a gap, 41 + 46 + 13 = 100, so each pixel of the bar is
        // checked.
        QVERIFY(AllOf(image, QRect(0, 0, 8, 41), Rgba(high)));
        QVERIFY(AllOf(image, QRect(0, 41, 8, 46), Rgba(middle)));
        QVERIFY(AllOf(image, QRect(0, 87, 8, 13), Rgba(low)));
    }

    void threeColourBandsWithoutRed_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("yellowRows");
        // Top at 12 dB: no red; bottom equal to top: all green.
        QTest::newRow("top below 14 dB") << "SQUARE_THREE_COLOUR_METER Min:**0** Max:**3072**" << 75;
        // With 0 yellow rows the first check covers an empty rectangle and passes, and the second
        // requires the whole image to be green.
        QTest::newRow("no range") << "SQUARE_THREE_COLOUR_METER Min:**0** Max:**0**" << 0;
    }
    void threeColourBandsWithoutRed()
    {
        QFETCH(QString, style);
        QFETCH(int, yellowRows);
        const QImage image = F::MeterGradient::GetPixmap(QSize(8, 100), style);
        QVERIFY(AllOf(image, QRect(0, 0, 8, yellowRows), qRgb(255, 255, 0)));
        QVERIFY(AllOf(image, QRect(0, yellowRows, 8, 100 - yellowRows), qRgb(0, 255, 0)));
    }

    void defaultGradientStops()
    {
        const QGradientStops stops =
            F::MeterGradientStops(QSize(8, 100), "METER_STYLE_DEFAULT Min:**0** Max:**6144**");
        // Positions run from 0 at the top of the bar to 1 at the bottom. Red holds until 0.37 and
        // blends into yellow by 0.47, unlike the hard edges of the three-colour meter. The
        // positions are computed, so they are compared within a small tolerance.
        const double expected[] = {0, 0.37, 0.47, 0.88, 0.98, 1};
        QCOMPARE(stops.size(), 6);
        for (int i = 0; i < 6; ++i)
            QVERIFY2(qAbs(stops.at(i).first - expected[i]) < 1e-6,
                     qPrintable(QString::number(stops.at(i).first)));
        QCOMPARE(stops.at(1).second, QColor(255, 0, 0));
        QCOMPARE(stops.at(2).second, QColor(255, 255, 0));
        QCOMPARE(stops.at(4).second, QColor(0, 255, 0));
        // Flat red near the top and flat green near the bottom of the bar.
        const QImage image =
            F::MeterGradient::GetPixmap(QSize(8, 100), "METER_STYLE_DEFAULT Min:**0** Max:**6144**");
        // Row 10 lies well before the stop at 0.37, and row 98 has its centre at 0.985, past the
        // stop at 0.98, so neither falls in a blend.
        QCOMPARE(image.pixel(4, 10), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(4, 98), qRgb(0, 255, 0));

        const QGradientStops dimmed = F::MeterGradientStops(
            QSize(8, 100), "METER_STYLE_DEFAULT INACTIVE Min:**0** Max:**6144**");
        // This family dims an inactive meter by lowering the alpha to 60 and keeps the colour,
        // whereas the three-colour meter switches to darker, opaque colours.
        QCOMPARE(dimmed.at(0).second, QColor(255, 0, 0, 60));
        // Bottom equal to top: every band stop falls to the limit 1.
        const QGradientStops flat =
            F::MeterGradientStops(QSize(8, 100), "METER_STYLE_DEFAULT Min:**0** Max:**0**");
        for (int i = 1; i < 6; ++i)
            QCOMPARE(flat.at(i).first, 1.0);
    }

    void scaleMarks_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("rows");
        // -20..+10 dB on 100 rows: 0 dB at row 34 (a framed line, rows 33 to
        // 35) and -10 dB at row 67; the range limits are not marked.
        QTest::newRow("dB marks") << "METER_STYLE_DEFAULT Min:**-5120** Max:**2560**" << 8
                                  << QList<int>{33, 34, 35, 67};
        // Too narrow for numbers: only the 0 dB mark (-60..+10 dB, row 15).
        QTest::newRow("numbers on 6 px") << "METER_STYLE_DEFAULT NUMERICAL_SCALE Min:**-15360** "
                                            "Max:**2560**"
                                         << 6 << QList<int>{14, 15, 16};
    }
    // The expected rows fit a distance from the top that is rounded up. On -20..+10 dB, 0 dB lies
    // at 10 / 30 * 100 = 33.3, giving row 34, and -10 dB at 66.7, giving row 67. On -60..+10 dB, 0
    // dB lies at 10 / 70 * 100 = 14.3, giving row 15.
    void scaleMarks()
    {
        QFETCH(QString, style);
        QFETCH(int, width);
        QFETCH(QList<int>, rows);
        const QImage scale = F::GetMeterScale(QSize(width, 100), style);
        const std::set<int> painted = PaintedRows(scale);
        QCOMPARE(QList<int>(painted.begin(), painted.end()), rows);
        // The scale is black at half alpha; the framed 0 dB line is clear inside.
        QCOMPARE(scale.pixel(2, rows.first()), qRgba(0, 0, 0, 128));
        // Both lists begin with the three rows of the framed 0 dB line, so index 1 is its clear
        // middle row.
        if (rows.size() > 1)
            QCOMPARE(qAlpha(scale.pixel(2, rows.at(1))), 0);
    }

    void numberBoxesSide_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("above");
        QTest::newRow("level meter: below") << "METER_STYLE_DEFAULT" << false;
        QTest::newRow("gain reduction: above") << "GR_METER" << true;
    }
    void numberBoxesSide()
    {
        QFETCH(QString, family);
        QFETCH(bool, above);
        // -20..+10 dB on 200 rows: the -10 dB mark near row 134.
        const QImage scale = F::GetMeterScale(
            QSize(16, 200), family + " NUMERICAL_SCALE Min:**-5120** Max:**2560**");
        // The mark lies at 20 / 30 * 200 = 133.3, near row 134. Rows 128 and 138 sample either
        // side of it in the first column, and exactly one of them may be painted, depending on the
        // family.
        QCOMPARE(qAlpha(scale.pixel(0, 128)) > 0, above);
        QCOMPARE(qAlpha(scale.pixel(0, 138)) > 0, !above);
    }

    // Labels drawn in the font manager's scaled 12-point font, whole: their
    // text rows as tall as the glyphs' ink, none clipped at an image edge or
    // to a fixed box.
    void labelsAreWhole_data()
    {
        QTest::addColumn<bool>("pan");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QString>("text");
        // Pan box: the letters above the centre line (row 22), clear of the
        // 1.5-px border and of the vertical line (column 37).
        QTest::newRow("pan L") << true << "PAN_INACTIVE" << QSize(75, 45) << QRect(2, 2, 30, 19)
                               << "L";
        QTest::newRow("pan R") << true << "PAN_ACTIVE" << QSize(75, 45) << QRect(43, 2, 30, 19)
                               << "R";
        // Separate scale of -20..+10 dB: the end marks lie on the first and
        // the last row, their labels are moved inside.
        QTest::newRow("scale top") << false << "METER_SCALE_LEFT Min:**-5120** Max:**2560**"
                                   << QSize(30, 200) << QRect(0, 0, 30, 40) << "+10";
        QTest::newRow("scale bottom") << false << "METER_SCALE_RIGHT Min:**-5120** Max:**2560**"
                                      << QSize(30, 200) << QRect(0, 160, 30, 40) << "-20";
    }
    void labelsAreWhole()
    {
        QFETCH(bool, pan);
        QFETCH(QString, style);
        QFETCH(QSize, size);
        QFETCH(QRect, area);
        QFETCH(QString, text);
        const QImage image = pan ? F::PanWidgetBase::GetPixmap(size, style)
                                 : F::SeparateMeterScale::GetPixmap(size, style);
        const QFont& font = cFontManager::Instance()->mScaledFonts[13].mFont;
        // The ink height below is measured with this font, so the check first confirms that it has
        // the expected size of 12 + 2 points.
        QCOMPARE(font.pointSize(), 14);
        // The tight rectangle encloses only the painted part of the glyphs, without the ascent and
        // line spacing that the plain font height would add.
        const int ink = QFontMetrics(font).tightBoundingRect(text).height();
        const int rows = TextRows(image, area);
        // A clipped label would show fewer rows than its ink, and a stray light line in the area
        // would add some. One row of difference is accepted because a faint edge row may fall on
        // either side of the limits in TextRows.
        QVERIFY2(qAbs(rows - ink) <= 1, qPrintable(QString("%1 rows, ink %2").arg(rows).arg(ink)));
    }

    void unknownMeterFamily()
    {
        // The logger is created before the first drawing call, so that the messages of the calls
        // below can be counted.
        cRecordingLogger logger;
        QVERIFY(F::MeterGradient::GetPixmap(QSize(8, 40), "BOGUS_METER").isNull());
        // Counted before the scaled meter is drawn, so the single message belongs to the call
        // above.
        QCOMPARE(logger.Count("meter gradient for a non meter-type widget! BOGUS_METER"), 1);
        const QImage scaled = F::ScaledMeter::GetPixmap(QSize(8, 40), "BOGUS_METER");
        // The same unknown family gives no image for the plain gradient but a full, clear one for
        // the scaled meter.
        QVERIFY(!scaled.isNull());
        // 0u is a pixel whose alpha and colour channels are all zero.
        QVERIFY(AllOf(scaled, 0u));
        // With numbers the scale refuses the family too.
        QVERIFY(F::GetMeterScale(QSize(8, 40), "BOGUS_METER NUMERICAL_SCALE").isNull());
        // A count of one also shows that the scaled meter, drawn without numbers, did not log this
        // message.
        QCOMPARE(logger.Count("meter scale for an unrecognised/non meter-type widget!"), 1);
    }

    void stereoRightChannelDropsLeftColumn()
    {
        const QString style = "METER_STEREO_STYLE_DEFAULT RIGHT  Min:**0** Max:**6144**";
        // The expected picture is drawn one column wider, at 9 px, and loses column 0. The right
        // channel thus has no left edge of its own but keeps the right edge and the requested
        // width of 8.
        const QImage wide = F::MeterGradient::GetPixmap(QSize(9, 60), style);
        const QImage right = F::StereoMeterGradient::GetPixmap(QSize(8, 60), style);
        QCOMPARE(right, wide.copy(1, 0, 8, 60));
    }

    // Controls.

    void listItemStatesLookAlike()
    {
        const QSize size(80, 24);
        QCOMPARE(F::ListboxItemBackground::GetPixmap(size, "LIST_ITEM_SELECTED"),
                 F::ListboxItemBackground::GetPixmap(size, "LIST_ITEM"));
    }

    void panels_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("inside");
        QTest::addColumn<QColor>("border");
        QTest::newRow("default") << "PANEL_DEFAULT" << GREY_30 << STEEL_BLUE;
        // Options stand between two bars, each written as -NAME:value- and placed directly after
        // one another. The background option recolours the inside and leaves the border as it was.
        QTest::newRow("background option")
            << "PANEL_DEFAULT|-BGCOLOUR:#102030-|" << QColor(16, 32, 48) << STEEL_BLUE;
        QTest::newRow("foreground option") << "PANEL|-FGCOLOUR:#ff0000-|" << GREY_30 << RED;
        QTest::newRow("later option wins")
            << "PANEL|-BGCOLOUR:#102030--BGCOLOUR:#405060-|" << QColor(64, 80, 96) << STEEL_BLUE;
        // A blank after the first bar makes the option ineffective, so the panel keeps its default
        // colour.
        QTest::newRow("blank inside the bars")
            << "PANEL| -BGCOLOUR:#102030-|" << GREY_30 << STEEL_BLUE;
        // TRANSPARENT in the style outranks a background option: inside and border both stay
        // clear.
        QTest::newRow("transparent") << "PANEL TRANSPARENT|-BGCOLOUR:#102030-|" << TRANSPARENT
                                     << TRANSPARENT;
    }
    void panels()
    {
        QFETCH(QString, style);
        QFETCH(QColor, inside);
        QFETCH(QColor, border);
        const QImage image = F::Panel::GetPixmap(QSize(60, 40), style);
        QCOMPARE(image.pixel(30, 20), Rgba(inside));
        QCOMPARE(image.pixel(30, 0), Rgba(border));
        QCOMPARE(image.pixel(0, 20), Rgba(border));
        QCOMPARE(image.pixel(30, 39), Rgba(border));
    }

    void panelTitleBarCoversSmallPanel()
    {
        // The bottom edge of a 30-px panel lies under the 40-px title bar.
        QCOMPARE(F::Panel::GetPixmap(QSize(60, 30), "PANEL").pixel(30, 29), Rgba(STEEL_BLUE));
        const QImage titled = F::Panel::GetPixmap(QSize(60, 30), "PANEL_TITLE");
        QCOMPARE(titled.size(), QSize(60, 30));
        // The panel itself would show its border colour in this row, as the check above proves;
        // here the title bar has painted over it.
        QCOMPARE(titled.pixel(30, 29), Rgba(GREY_30));
        QCOMPARE(titled.pixel(30, 0), Rgba(STEEL_BLUE));
        // The bar is 40 px high whatever height is asked for. The finished panel keeps its own 30
        // px, so only part of the bar is seen.
        QCOMPARE(F::CreatePanelTitleBar(QSize(60, 30), "TITLE").size(), QSize(60, 40));
    }

    void tabPaneEdges_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        const QString options = "|-BGCOLOUR:#102030-|";
        // A tab bar on the top or left leaves room inside the image; on the
        // right or bottom the pane's edge moves outward, off the image.
        QTest::newRow("top bar: room above") << "TABBAR TOP BORDER" + options << QPoint(30, 20)
                                             << TRANSPARENT;
        QTest::newRow("top bar: edge at 32") << "TABBAR TOP BORDER" + options << QPoint(30, 32)
                                             << STEEL_BLUE;
        // Column 59 is the last of the 60-px image. It shows the background colour because the
        // right edge has moved outside.
        QTest::newRow("right bar: no right edge") << "TABBAR RIGHT BORDER" + options
                                                  << QPoint(59, 30) << QColor(16, 32, 48);
        QTest::newRow("right bar: left edge kept") << "TABBAR RIGHT BORDER" + options
                                                   << QPoint(0, 30) << STEEL_BLUE;
        // Without the word BORDER in the style, the first column stays clear instead of showing
        // the edge colour.
        QTest::newRow("no border brush") << "PANE" + options << QPoint(0, 30) << TRANSPARENT;
    }
    void tabPaneEdges()
    {
        QFETCH(QString, style);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        QCOMPARE(F::TabPane::GetPixmap(QSize(60, 60), style).pixel(at), Rgba(colour));
    }

    void rotary_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("outer");
        QTest::addColumn<QColor>("inner");
        QTest::newRow("grey") << "ROTARY*GLOW*GREY*OFF*" << GREY_30 << GREY_90;
        // The two state words act on different parts: ON still turns the outer ring orange, while
        // DISABLED darkens the inner face.
        QTest::newRow("disabled and on") << "ROTARY*GLOW*GREY*DISABLED**ON*" << ORANGE << GREY_30;
        QTest::newRow("red before green") << "ROTARY*GLOW*RED*GREEN*" << GREY_30 << RED;
        // Yellow wins although GREEN comes earlier in the string, so the colour is chosen by a
        // fixed order of tests and not by the position of the words.
        QTest::newRow("yellow first") << "ROTARY*GLOW*GREEN*YELLOW*" << GREY_30 << LEMON_YELLOW;
    }
    void rotary()
    {
        QFETCH(QString, style);
        QFETCH(QColor, outer);
        QFETCH(QColor, inner);
        // 60 x 40: the centred square is (10, 0, 40, 40).
        const QImage image = F::Rotary::GetPixmap(QSize(60, 40), style);
        // Row 1 is just inside the top of the centred square and hits the outer ring, (30, 20) is
        // its centre, and column 5 lies left of the square, where nothing may be painted.
        QCOMPARE(image.pixel(30, 1), Rgba(outer));
        QCOMPARE(image.pixel(30, 20), Rgba(inner));
        QCOMPARE(image.pixel(5, 20), 0u);
    }

    void buttonDownRemovesEveryDownWord()
    {
        const QSize size(100, 40);
        const QImage up = F::ButtonPixmap::GetPixmap(size, "BASIC_RED_RECT_BUTTON*OFF*");
        // Removing both DOWN words leaves exactly the style of the picture above. The pressed
        // button must therefore equal that picture passed through CreateDownFromUp.
        QCOMPARE(F::ButtonPixmap::GetPixmap(size, "BASIC_RED_RECT_BUTTON*DOWN**OFF**DOWN*"),
                 F::CreateDownFromUp(up, 0.95f));
    }

    void buttonDownIsShifted()
    {
        // 95 x 38 at 0.95: the picture moves right by 3 and down by 1.
        const QImage up = F::ButtonPixmap::GetPixmap(QSize(100, 40), "BASIC_BLUE_RECT_BUTTON");
        const QImage down =
            F::ButtonPixmap::GetPixmap(QSize(100, 40), "BASIC_BLUE_RECT_BUTTON*DOWN*");
        // The offsets are half the size difference: (100 - 95) / 2 = 2.5, rounded to 3, and (40 -
        // 38) / 2 = 1. The picture is moved and not shrunk, so the 97 x 39 pixels that still fit
        // must be identical.
        QCOMPARE(down.copy(3, 1, 97, 39), up.copy(0, 0, 97, 39));
        // The three columns uncovered by the move must be clear, with nothing left over from the
        // unshifted picture.
        QVERIFY(AllOf(down, QRect(0, 0, 3, 40), 0u));
    }

    void buttonDisabledIsVeiled()
    {
        const QImage up = F::ButtonPixmap::GetPixmap(QSize(60, 30), "BASIC_GREEN_RECT_BUTTON");
        const QImage disabled =
            F::ButtonPixmap::GetPixmap(QSize(60, 30), "BASIC_GREEN_RECT_BUTTON*DISABLED*");
        // An opaque pixel of the body under GREY_50 at alpha 180.
        const QRgb body = up.pixel(30, 25);
        // The blend computed below holds only over an opaque pixel, so that is confirmed first.
        QCOMPARE(qAlpha(body), 255);
        const QRgb veiled = disabled.pixel(30, 25);
        const double a = 180.0 / 255.0;
        // The veil weighs 180 / 255 = 0.706 and the body the remaining 0.294. A body channel of
        // 100 would give 29.4 + 35.3 = 64.7. The margin of 2 allows for rounding in the drawing.
        QVERIFY(qAbs(qRed(veiled) - (qRed(body) * (1 - a) + 50 * a)) <= 2);
        QVERIFY(qAbs(qGreen(veiled) - (qGreen(body) * (1 - a) + 50 * a)) <= 2);
        // Outside the shape both stay clear.
        QCOMPARE(disabled.pixel(0, 0), 0u);
        QCOMPARE(F::GetBlockingLayerColour(), GREY_50_ALPHA_180);
    }

    void unknownButtonFamily()
    {
        cRecordingLogger logger;
        QVERIFY(F::ButtonPixmap::GetPixmap(QSize(60, 30), "LATCHING_GREY_GREEN*ON*").isNull());
        // The message quotes the whole style, state words included, and the button comes back as a
        // null image.
        QCOMPARE(logger.Count("Unhandled Switch Style: LATCHING_GREY_GREEN*ON*"), 1);
    }

    void tabs_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("inside");
        QTest::newRow("active") << "TAB_ACTIVE_DEFAULT" << STEEL_BLUE;
        // INACTIVE contains the text ACTIVE, so this row also shows that the two states are told
        // apart.
        QTest::newRow("inactive") << "TAB_INACTIVE_BLUEDOT_DEFAULT" << GREY_90;
    }
    void tabs()
    {
        QFETCH(QString, style);
        QFETCH(QColor, inside);
        const QImage image = F::TabBackground::GetPixmap(QSize(80, 30), style);
        QCOMPARE(image.pixel(40, 15), Rgba(inside));
        QCOMPARE(image.pixel(40, 0), Rgba(STEEL_BLUE));
    }

    void tabWithoutStateIsNull()
    {
        cRecordingLogger logger;
        // DISABLED is neither of the two known tab states, so no picture is drawn.
        QVERIFY(F::TabBackground::GetPixmap(QSize(80, 30), "TAB_DISABLED_DEFAULT").isNull());
        QCOMPARE(logger.Count("Tab type not recognised! TAB_DISABLED_DEFAULT"), 1);
    }

    void valueBoxes_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<bool>("flat");
        QTest::newRow("disabled") << "VALUE_DISABLED" << GREY_189 << true;
        QTest::newRow("inactive") << "VALUE_INACTIVE" << GREY_189 << false;
        QTest::newRow("active") << "VALUE_ACTIVE" << ORANGE << false;
    }
    void valueBoxes()
    {
        QFETCH(QString, style);
        QFETCH(QColor, border);
        QFETCH(bool, flat);
        const QImage image = F::ValueWidgetBase::GetPixmap(QSize(60, 40), style);
        QCOMPARE(image.pixel(30, 0), Rgba(border));
        // Two rows inside the box, one near the top and one lower down, have the same colour only
        // when the fill is flat. Inactive and active boxes must differ between them, which shows a
        // fill that changes with height.
        QCOMPARE(image.pixel(30, 5) == image.pixel(30, 30), flat);
    }

    void listItemOverlay()
    {
        cRecordingLogger logger;
        const QSize size(60, 20);
        QCOMPARE(F::ListboxItemOverlay::GetPixmap(size, "INACTIVE").pixel(30, 10),
                 Rgba(WHITE_ALPHA_100));
        // The active overlay is orange at about half alpha, so the list item beneath stays
        // visible.
        QCOMPARE(F::ListboxItemOverlay::GetPixmap(size, "ACTIVE").pixel(30, 10),
                 qRgba(255, 165, 0, 128));
        QVERIFY(F::ListboxItemOverlay::GetPixmap(size, "NONE").isNull());
        QCOMPARE(logger.Count("Unhandled GraphicsType: NONE"), 1);
    }

    void selectionGlowOfOtherStyle()
    {
        cRecordingLogger logger;
        const QImage image = F::SelectionGlow::GetPixmap(QSize(30, 30), "GLOW_EFFECT_OTHER");
        // An unknown glow style is logged but still gives a clear image of the requested size,
        // unlike the overlay and the button, which return null.
        QCOMPARE(image.size(), QSize(30, 30));
        QVERIFY(AllOf(image, 0u));
        QCOMPARE(logger.Count("Unkown style \"GLOW_EFFECT_OTHER\""), 1);
        // The pan glow picture is not among the resources: transparent.
        QVERIFY(AllOf(F::SelectionGlow::GetPixmap(QSize(30, 30), "GLOW_EFFECT_PAN"), 0u));
    }

    void progressBar()
    {
        QVERIFY(AllOf(F::ProgressBarBackground::GetPixmap(QSize(20, 10), "PROGRESS_BAR_BACKGROUND"),
                      Rgba(GREY_29)));
        const QImage bar = F::ProgressBar::GetPixmap(QSize(20, 10), "PROGRESS_BAR");
        // The silver bar leaves a 2-px margin: 20 - 4 = 16 wide and 10 - 4 = 6 high. Together with
        // the four strips checked below, this covers the whole image.
        QVERIFY(AllOf(bar, QRect(2, 2, 16, 6), Rgba(SILVER)));
        QVERIFY(AllOf(bar, QRect(0, 0, 20, 2), 0u));
        QVERIFY(AllOf(bar, QRect(0, 8, 20, 2), 0u));
        QVERIFY(AllOf(bar, QRect(0, 0, 2, 10), 0u));
        QVERIFY(AllOf(bar, QRect(18, 0, 2, 10), 0u));
    }

    void faderCapLineIsCentred()
    {
        const QImage cap = F::FaderKnob::GetPixmap(QSize(40, 20), "FADER_STYLE_DEFAULT KNOB");
        // A 3-px line on y = 10 covers rows 9 and 10 wholly, 8 and 11 by half.
        QCOMPARE(cap.pixel(20, 9), qRgb(255, 255, 255));
        QCOMPARE(cap.pixel(20, 10), qRgb(255, 255, 255));
        // The half-covered rows are only compared with each other, which proves that the line is
        // centred without fixing the blended colour. Rows 7 and 12 lie outside its span of 8.5 to
        // 11.5.
        QCOMPARE(cap.pixel(20, 8), cap.pixel(20, 11));
        QVERIFY(cap.pixel(20, 7) != qRgb(255, 255, 255));
        QVERIFY(cap.pixel(20, 12) != qRgb(255, 255, 255));
    }

    void faderBackgroundIsOpaqueBlack()
    {
        // The comparison includes alpha, so each pixel must be opaque as well as black.
        QVERIFY(AllOf(F::FaderBackground::GetPixmap(QSize(30, 80), "FADER_STYLE_DEFAULT BACKGROUND"),
                      Rgba(BLACK)));
    }

    void transparentGraphics()
    {
        QVERIFY(AllOf(F::Icon::GetPixmap(QSize(16, 16), "ICON_X"), 0u));
        QVERIFY(AllOf(F::TabBar::GetPixmap(QSize(16, 16), "X"), 0u));
    }

    void ledStrength()
    {
        const QImage on = F::LED::GetPixmap(QSize(30, 30), "LED GREEN*ON*");
        const QImage off = F::LED::GetPixmap(QSize(30, 30), "LED GREEN*OFF*");
        // Near the bottom right the gloss is weakest; the off LED is half as opaque.
        QCOMPARE(qAlpha(on.pixel(22, 10)), 255);
        // Half of 255 is about 128, and the gloss can add to that, so the test sets an upper limit
        // instead of an exact alpha.
        QVERIFY(qAlpha(off.pixel(22, 10)) < 200);
    }

    void badSizesGiveNull()
    {
        QVERIFY(F::Panel::GetPixmap(QSize(-5, 10), "PANEL").isNull());
        QVERIFY(F::MeterGradient::GetPixmap(QSize(0, 10), "SQUARE_GREEN_METER").isNull());
        // The DOWN word sends this size through the pressed-button path, which must end in a null
        // image too. The cases above cover a negative and a zero width.
        QVERIFY(F::ButtonPixmap::GetPixmap(QSize(10, -1), "BASIC_RED_RECT_BUTTON*DOWN*").isNull());
    }
};

ZRM_TEST_MAIN(tst_Graphics)

} // namespace ZRM_TOPIC

#include "tst_graphics.moc"
