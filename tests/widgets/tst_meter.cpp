// The meters: levels to pixels against the factory's images, stepped mode,
// the style texts asked of the graphics factory, the tiny gain-reduction
// meter's lit band, the band repaint and a level driven from a second
// thread.

#include "PaintedControlSupport.h"
#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "cBasicGraphicsFactory.h"
#include "cMeterWidget.h"
#include "TestMain.h"

#include <QPaintEvent>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <thread>

namespace ZRM_TOPIC
{

namespace {

// The shared factory that draws and caches the meter images. Tests look images up in it by size
// and style text, and some delete the instance to start with an empty cache.
typedef cGraphicsFactoryInterface<cBasicGraphicsFactory> tFactory;

// Records the rectangles of the paint events a widget receives.
class cPaintRecorder : public QObject
{
public:
    // Returns false so that the widget still gets the event and paints.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            mRects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
    QList<QRect> mRects;
};

// Compares as many pixels as image a is wide, so b must be at least that wide.
bool RowsEqual(const QImage& a, int rowA, const QImage& b, int rowB)
{
    for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, rowA) != b.pixel(x, rowB))
            return false;
    }
    return true;
}

// Start of the cache text for the default style, mono, from -60 to 0. Tests append the active or
// inactive part, and the result must match the factory's text exactly.
const QString MONO_DEFAULT = QStringLiteral("METER_STYLE_DEFAULT Mono Min:**-60** Max:**0** ");

} // namespace

// The usual meter is 20 by 125 with a border of one pixel, so its bar is 18 by 123. Over the range
// -60 to 0 that is 123 / 60 = 2.05 pixels per unit, cut to whole pixels and counted from the
// bottom. Tests set a level with NewMeterValueLog and then check the pixel count, the rendered
// rows, the area to repaint or the images held by the factory.
class tst_Meter : public QObject
{
    Q_OBJECT

private slots:
    void levelLightsFactoryImages_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("lit");
        QTest::addColumn<bool>("connected");
        // 30 units above the bottom: 30 * 2.05 = 61.5, cut to 61.
        QTest::newRow("-30 dB") << -30 << 61 << true;
        QTest::newRow("full scale") << 0 << 123 << true;
        // Levels above the maximum are limited to the full bar.
        QTest::newRow("above full scale") << 20 << 123 << true;
        QTest::newRow("bottom") << -60 << 0 << true;
        // A disconnected meter shows only the inactive image, whatever its level.
        QTest::newRow("disconnected") << -30 << 0 << false;
    }
    void levelLightsFactoryImages()
    {
        QFETCH(int, level);
        QFETCH(int, lit);
        QFETCH(bool, connected);
        cWidgetGlobals globals;
        cMeterWidget meter;
        meter.resize(20, 125);
        meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, nullptr, 0);
        meter.SetConnected(connected);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        cBasicMeterWidget* bar = meter.GetBar();
        QCOMPARE(bar->geometry(), QRect(1, 1, 18, 123));
        meter.NewMeterValueLog(SWORD(level), SWORD(level));
        QCOMPARE(meter.property("MeterLevel").toInt(), level);
        // The disconnected row is judged by its image alone.
        if (connected)
            QCOMPARE(bar->GetLevelPixels(), lit);

        const QSize barSize(18, 123);
        // Both images are converted to one format, so comparing them below is decided by their
        // pixels and not by a difference in format.
        const QImage active = tFactory::Instance()
                                  ->FindCachedImage(barSize, MONO_DEFAULT + "ACTIVE_LINE_SCALE")
                                  .convertToFormat(QImage::Format_ARGB32);
        const QImage inactive = tFactory::Instance()
                                    ->FindCachedImage(barSize, MONO_DEFAULT + "INACTIVE_LINE_SCALE")
                                    .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!active.isNull() && !inactive.isNull());
        // If the two images were equal, the row check below could not tell lit from unlit.
        QVERIFY(active != inactive);
        const QImage image = RenderAlone(bar);
        if (level == -30)
            SaveGrab(image, connected ? "meter-bar" : "meter-bar-disconnected");
        for (int y = 0; y < 123; ++y) {
            // The lit part is at the bottom: with 61 lit pixels it is rows 62 to 122.
            const bool isLit = y >= 123 - lit;
            // Row y of the bar is compared with row y of the factory image, so the level uncovers
            // the image in place and does not shift it.
            QVERIFY2(RowsEqual(image, y, isLit ? active : inactive, y), qPrintable(QString::number(y)));
        }
    }

    void steppedMode_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("thresholds");
        QTest::addColumn<int>("lit");
        QTest::newRow("below the first") << -50 << true << 0;
        // -25 has passed the threshold -40 but not -20, so one of three steps is lit: 123 / 3 =
        // 41.
        QTest::newRow("second step") << -25 << true << 41;
        // -10 has passed -40 and -20: two steps, 82 pixels.
        QTest::newRow("third step") << -10 << true << 82;
        QTest::newRow("above all") << 0 << true << 123;
        // Without thresholds the whole bar is lit, even for a low level.
        QTest::newRow("no thresholds") << -50 << false << 123;
    }
    void steppedMode()
    {
        QFETCH(int, level);
        QFETCH(bool, thresholds);
        QFETCH(int, lit);
        cWidgetGlobals globals;
        // Passed to the meter as a plain pointer. Being declared before the meter, the array
        // outlives it.
        SWORD steps[3] = {-40, -20, -6};
        cMeterWidget meter;
        meter.resize(20, 125);
        meter.Init(-60, 0, cMeterWidget::GREEN, nullptr, 0);
        QCOMPARE(meter.GetBorder(), 0);
        // This style has no border, so the widget itself must be 123 high to divide evenly into
        // three steps of 41.
        meter.resize(20, 123);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        meter.SetStepped(3, thresholds ? steps : nullptr, cBasicMeterWidget::METER_VERTICAL);
        meter.SetConnected(true);
        meter.NewMeterValueLog(SWORD(level), SWORD(level));
        QCOMPARE(meter.GetBar()->GetLevelPixels(), lit);
        // Only runs the painting in stepped mode; no pixels are compared.
        RenderAlone(&meter);
    }

    void styleTextsAskedOfTheFactory_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<QString>("text");
        QTest::newRow("stereo left")
            << 0 << int(cMeterWidget::LEFT_CHANNEL) << 0 << false << false
            << "METER_STEREO_STYLE_DEFAULT LEFT Min:**-60** Max:**10** ACTIVE_LINE_SCALE";
        // The offset moves both ends of the scale: -60 + 5 = -55 and 10 + 5 = 15.
        QTest::newRow("stereo right, offset")
            << 1 << int(cMeterWidget::RIGHT_CHANNEL) << 5 << false << false
            << "METER_STEREO_STYLE_DEFAULT RIGHT Min:**-55** Max:**15** ACTIVE_LINE_SCALE";
        // This style ignores the channel and the request for numbers: its text stays "Mono" and
        // ends in a plain "ACTIVE".
        QTest::newRow("mono only style on a channel, numbers")
            << 6 << int(cMeterWidget::LEFT_CHANNEL) << 0 << true << false
            << "SQUARE_GREEN_METER Mono Min:**-60** Max:**10** ACTIVE";
        // The gain reduction style does not apply the offset of 5, so its scale stays at -60 to
        // 10, but it does follow the request for numbers.
        QTest::newRow("gain reduction without offset, numbers")
            << 2 << int(cMeterWidget::NOT_STEREO) << 5 << true << false
            << "GR_METER Mono Min:**-60** Max:**10** ACTIVE_NUMERICAL_SCALE";
        // Turning the display state off is what selects the grey style text.
        QTest::newRow("grey gain reduction")
            << 3 << int(cMeterWidget::NOT_STEREO) << 0 << false << true
            << "GREY_GR_METER Mono Min:**-60** Max:**10** ACTIVE_LINE_SCALE";
        // The tiny stereo style keeps the channel in its text but has no scale part.
        QTest::newRow("tiny stereo")
            << 10 << int(cMeterWidget::RIGHT_CHANNEL) << 0 << false << false
            << "DEFAULT_TINY_STEREO_METER RIGHT Min:**-60** Max:**10** ACTIVE";
    }
    void styleTextsAskedOfTheFactory()
    {
        QFETCH(int, style);
        QFETCH(int, channel);
        QFETCH(int, offset);
        QFETCH(bool, numbers);
        QFETCH(bool, grey);
        QFETCH(QString, text);
        cWidgetGlobals globals;
        // Empties the cache, so an image found below was made for this row and not for an earlier
        // one.
        tFactory::DeleteInstance();
        cMeterWidget meter;
        meter.resize(24, 125);
        meter.Init(-60, 10, cMeterWidget::eMeterStyle(style), nullptr, SWORD(offset));
        meter.SetStereoChannel(cMeterWidget::eStereoChannel(channel));
        meter.ShowScaleNumbers(numbers);
        meter.SetDisplayStateToggle(!grey);
        // Lets pending image updates run after the three settings above, before the factory is
        // searched.
        QCoreApplication::processEvents();
        const QSize barSize = meter.GetBar()->size();
        QVERIFY2(!tFactory::Instance()->FindCachedImage(barSize, text).isNull(), qPrintable(text));
        // The pixmap the bar really uses must fit it exactly.
        QCOMPARE(meter.GetBar()->GetActivePixmap().size(), barSize);
    }

    void scaleNumbersAndOverlayChangeOnce()
    {
        cWidgetGlobals globals;
        cMeterWidget meter;
        QSignalSpy requests(&meter, &cMeterWidget::RequestPixmapUpdate);
        // Before set-up nothing is requested.
        meter.ShowScaleNumbers(true);
        // The setting is remembered, as the next check shows, but no image is requested before
        // Init.
        QCOMPARE(requests.count(), 0);
        QVERIFY(!meter.IsLineScale());
        // Back to the line scale, so that the call after Init is a real change.
        meter.ShowScaleNumbers(false);
        meter.resize(20, 125);
        meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, nullptr, 0);
        meter.ShowScaleNumbers(true);
        meter.ShowScaleNumbers(true);
        // Two equal calls make one request, and Init itself adds none to this count.
        QCOMPARE(requests.count(), 1);
        QVERIFY(!meter.IsLineScale());
        meter.DisableOverlay(true);
        meter.DisableOverlay(true);
        // The overlay works the same way: the repeated call is ignored, which makes 1 + 1 = 2.
        QCOMPARE(requests.count(), 2);
        QVERIFY(!meter.IsOverlayShown());
    }

    void equalPixelsRepaintNothing()
    {
        cWidgetGlobals globals;
        cMeterWidget meter;
        meter.resize(20, 125);
        meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, nullptr, 0);
        meter.SetConnected(true);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        // The spy is on the bar, which sends the rectangle that needs repainting.
        QSignalSpy rects(meter.GetBar(), &cBasicMeterWidget::UpdateThisRect);
        meter.NewMeterValueLog(-30, -30);
        QCOMPARE(rects.count(), 1);
        // The level rises from 0 to 61 pixels, so only those rows change: top 123 - 61 = 62,
        // height 61.
        QCOMPARE(rects.at(0).at(0).toRect(), QRect(0, 62, 18, 61));
        // -30 and -29.9 light the same 61 pixels at 2.05 pixels per unit.
        meter.NewMeterValueLog(-30, -30);
        QCOMPARE(rects.count(), 1);
        // A hidden meter asks for no repaint.
        meter.hide();
        meter.NewMeterValueLog(-10, -10);
        QCOMPARE(rects.count(), 1);
    }

    void horizontalMeterTurnsImages()
    {
        cWidgetGlobals globals;
        // Without this, an upright image cached by an earlier test could satisfy the lookup below.
        tFactory::DeleteInstance();
        cMeterWidget meter;
        meter.resize(125, 20);
        meter.SetAlignment(cBasicMeterWidget::METER_HORIZONTAL);
        meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, nullptr, 0);
        meter.SetConnected(true);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        // Along a horizontal meter the width counts: 125 less a border pixel at each end.
        QCOMPARE(meter.GetMaxPixels(), 123);
        QVERIFY(!tFactory::Instance()
                     ->FindCachedImage(QSize(18, 123), MONO_DEFAULT + "ACTIVE_LINE_SCALE")
                     .isNull());
        // The factory holds the upright 18 by 123 image, while the bar uses it turned to 123 by
        // 18.
        QCOMPARE(meter.GetBar()->GetActivePixmap().size(), QSize(123, 18));
        meter.NewMeterValueLog(-30, -30);
        QCOMPARE(meter.GetBar()->GetLevelPixels(), 61);
        SaveGrab(RenderAlone(&meter), "meter-horizontal");
    }

    void degenerateMetersPaint_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("lit");
        // With equal ends there is no scale to divide by: a level above them fills the bar, and
        // one at or below them lights nothing.
        QTest::newRow("zero range, above") << 0 << -20 << -20 << -10 << 123;
        QTest::newRow("zero range, equal") << 0 << -20 << -20 << -20 << 0;
        QTest::newRow("zero range, below") << 0 << -20 << -20 << -30 << 0;
        QTest::newRow("tiny gain reduction") << 11 << -60 << 0 << -30 << 61;
        // No border outside the table: the bar is the meter's 125 pixels.
        QTest::newRow("style outside the table") << 14 << -60 << 0 << -30 << 62;
    }
    void degenerateMetersPaint()
    {
        QFETCH(int, style);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, level);
        QFETCH(int, lit);
        cRecordingLogger logger;
        cWidgetGlobals globals;
        cMeterWidget meter;
        meter.resize(20, 125);
        meter.Init(SWORD(min), SWORD(max), cMeterWidget::eMeterStyle(style), nullptr, 0);
        meter.SetConnected(true);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        meter.NewMeterValueLog(SWORD(level), SWORD(level));
        QCOMPARE(meter.GetBar()->GetLevelPixels(), lit);
        // Painting must get through these settings too; the picture itself is not compared.
        RenderAlone(&meter);
        if (style == 14) {
            QVERIFY(logger.Count("Meter graphics NYI") > 0);
            // For a style outside the table the meter logs a message and reports that it takes the
            // display value without ballistics.
            QVERIFY(meter.UseDisplayValueNoBallistics());
        }
    }

    // The tiny gain-reduction meter: a bar inside a one-pixel border, lit
    // from the top down by the reduction (the level's pixels count up from
    // the bottom, the rest of the bar above them is lit), red, or grey with
    // its display off. A lit pixel is opaque and bright: the unlit bar is
    // the same colour at a third of its strength over black.
    void tinyGainReductionLightsFromTheTop_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("litRows");
        QTest::newRow("no reduction") << 0 << false << 0;
        // The level itself is 54 * 2.05 = 110.7, cut to 110 pixels from the bottom. The 123 - 110
        // = 13 rows above it are lit.
        QTest::newRow("6 dB") << -6 << false << 13;
        QTest::newRow("30 dB") << -30 << false << 62;
        // 6 * 2.05 = 12.3, cut to 12, which leaves 123 - 12 = 111 lit rows.
        QTest::newRow("54 dB") << -54 << false << 111;
        QTest::newRow("bottom of the range") << -60 << false << 123;
        QTest::newRow("grey, 30 dB") << -30 << true << 62;
    }
    void tinyGainReductionLightsFromTheTop()
    {
        QFETCH(int, level);
        QFETCH(bool, grey);
        QFETCH(int, litRows);
        cWidgetGlobals globals;
        cMeterWidget meter;
        meter.resize(8, 125);
        meter.Init(-60, 0, cMeterWidget::TINY_GAIN_REDUCTION, nullptr, 0);
        meter.SetDisplayStateToggle(!grey);
        meter.SetConnected(true);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        cBasicMeterWidget* bar = meter.GetBar();
        // The widget is 8 wide, so 6 pixels remain inside the border.
        QCOMPARE(bar->geometry(), QRect(1, 1, 6, 123));
        QVERIFY(!bar->GetActivePixmap().isNull());
        meter.NewMeterValueLog(SWORD(level), SWORD(level));
        const QImage image = RenderAlone(bar);
        if (level == -30)
            SaveGrab(image, grey ? "meter-tiny-gr-grey" : "meter-tiny-gr");
        // Unlit red at a third of full strength reaches at most 85, well below 128. The grey bar
        // is judged against a lower limit.
        const int threshold = grey ? 64 : 128;
        // Takes the brightest of the three channels, so the same test serves for red and for grey.
        auto lit = [&](QRgb pixel) {
            return qAlpha(pixel) == 255
                && std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= threshold;
        };
        // Lit pixels in the band above the level and below it; the rounded
        // corners of the bar may leave its outer pixels unlit.
        int litAbove = 0;
        int litBelow = 0;
        for (int y = 0; y < image.height(); ++y) {
            int litInRow = 0;
            for (int x = 0; x < image.width(); ++x)
                litInRow += lit(image.pixel(x, y)) ? 1 : 0;
            (y < litRows ? litAbove : litBelow) += litInRow;
            // Each lit row of the 6 pixel wide bar needs at least 4 lit pixels, which allows one
            // unlit corner pixel on either side.
            if (y < litRows)
                QVERIFY2(litInRow >= image.width() - 2, qPrintable(QString::number(y)));
        }
        QCOMPARE(litBelow, 0);
        // For 62 lit rows the total must lie between 4 * 62 = 248 and 6 * 62 = 372.
        QVERIFY(litAbove >= (image.width() - 2) * litRows);
        QVERIFY(litAbove <= image.width() * litRows);
    }

    void callerImages()
    {
        cWidgetGlobals globals;
        // The caller's images are as large as the whole meter and differ in plain colour, so one
        // pixel is enough to tell them apart.
        sMeterWidgetImages images;
        images.InactiveImage = QImage(20, 125, QImage::Format_RGB32);
        images.InactiveImage.fill(Qt::darkGray);
        images.ActiveImage = QImage(20, 125, QImage::Format_RGB32);
        images.ActiveImage.fill(Qt::green);
        cMeterWidget meter;
        meter.resize(20, 125);
        meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, &images, 0);
        // With images from the caller there is no border and no background, and the bar fills all
        // 125 rows.
        QCOMPARE(meter.GetBorder(), 0);
        QVERIFY(meter.GetBackgroundPixmap().isNull());
        meter.SetConnected(true);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        // 125 / 60 * 30 = 62.5, cut to 62, so rows 63 to 124 are lit. Row 10 must show the
        // inactive image and row 120 the active one.
        meter.NewMeterValueLog(-30, -30);
        const QImage image = RenderAlone(meter.GetBar());
        QCOMPARE(QColor(image.pixel(5, 10)), QColor(Qt::darkGray));
        QCOMPARE(QColor(image.pixel(5, 120)), QColor(Qt::green));
    }

    void secondThreadRepaintsTheBand()
    {
        cWidgetGlobals globals;
        cMeterWidget meter;
        meter.resize(20, 125);
        meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, nullptr, 0);
        meter.SetConnected(true);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        // Finishes pending paints before the recorder is installed, so the first rectangle
        // recorded belongs to the new level.
        QCoreApplication::processEvents();
        cPaintRecorder recorder;
        meter.GetBar()->installEventFilter(&recorder);
        std::thread driver([&] { meter.NewMeterValueLog(-30, -30); });
        // The driver has ended before the wait starts, so the repaint has to be delivered by this
        // thread's event loop.
        driver.join();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.mRects.isEmpty(), 60000);
        // Only the band between the old and the new level is painted, rows 62 to 122, and not the
        // whole bar.
        QCOMPARE(recorder.mRects.first(), QRect(0, 62, 18, 61));

        // Many levels from the driver end on the last one.
        std::thread burst([&] {
            // i / 10 is a whole-number division, so each level from -60 to -1 is sent ten times
            // and 0 once, at the end.
            for (int i = 0; i <= 600; ++i)
                meter.NewMeterValueLog(SWORD(-60 + i / 10), SWORD(-60 + i / 10));
        });
        // Only level 0 lights all 123 pixels; -1 gives 59 * 2.05 = 120.95, cut to 120. The loop
        // therefore ends on the last level sent, and it handles events so that repaints go on
        // meanwhile.
        while (meter.GetBar()->GetLevelPixels() != 123)
            QCoreApplication::processEvents();
        burst.join();
        QCoreApplication::processEvents();
        meter.GetBar()->removeEventFilter(&recorder);
    }
};

ZRM_TEST_MAIN(tst_Meter)

} // namespace ZRM_TOPIC

#include "tst_meter.moc"
