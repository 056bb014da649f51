// Painting helpers: rectangles, corner paths, colour and alpha transforms.

#include "TBNetTestSupport.h"
#include "cDrawingUtility.h"
#include "cScaleUtility.h"
#include "TestMain.h"

#include <QPainter>
#include <QtTest>

#include <climits>

typedef cDrawingUtility D;
// QTest keeps its data columns as QVariants, so the enum has to be known as a metatype.
Q_DECLARE_METATYPE(cDrawingUtility::eEllipseSector)

namespace {

// Paints the path without antialiasing on a transparent image, so that two paths built from
// different elements compare equal when they cover the same pixels.
QImage Fill(const QPainterPath& path)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(0);
    QPainter painter(&image);
    painter.fillPath(path, Qt::black);
    return image;
}

} // namespace

class tst_DrawingUtility : public QObject
{
    Q_OBJECT

private slots:
    void rectangles()
    {
        // A QRect made from two points includes both corners: 0..99 by 0..49 shrinks by 5 on each
        // side to 5..94 by 5..44.
        QCOMPARE(D::ShrunkRect(QRect(QPoint(0, 0), QPoint(99, 49)), 5),
                 QRect(QPoint(5, 5), QPoint(94, 44)));
        // Shrinking by more than half is not clamped: 10 - 2 * 6 leaves a size of -2.
        QCOMPARE(D::ShrunkRectF(QRectF(0, 0, 10, 10), 6), QRectF(6, 6, -2, -2));
        QRect r(0, 0, 10, 10);
        // The integer form drops the half pixel towards zero: (15 - 10) / 2 gives 2, and the
        // larger rectangle below gives -2, not -3. The floating-point form keeps 2.5.
        D::CentreRectInRect(r, QRect(0, 0, 15, 15));
        QCOMPARE(r.topLeft(), QPoint(2, 2));
        QRect big(0, 0, 15, 15);
        D::CentreRectInRect(big, QRect(0, 0, 10, 10));
        QCOMPARE(big.topLeft(), QPoint(-2, -2));
        QRectF f(0, 0, 10, 10);
        D::CentreRectInRect(f, QRectF(0, 0, 15, 15));
        QCOMPARE(f.topLeft(), QPointF(2.5, 2.5));
    }

    void roundedRectFlagForms()
    {
        const QRectF rect(2, 2, 36, 26);
        QPainterPath major, plainRounded, flagsOff, plain;
        // With the four flags false, each corner has the first radius, 5; the second, 10, does not
        // show.
        D::DrawMajorMinorRoundedRect(major, rect, 5, 10, false, false, false, false);
        plainRounded.addRoundedRect(rect, 5, 5);
        QCOMPARE(Fill(major), Fill(plainRounded));
        // The four further flags, set to true, make the corners square, so the same call fills a
        // plain rectangle.
        D::DrawMajorMinorRoundedRect(flagsOff, rect, 5, 10, false, false, false, false, true, true,
                                     true, true);
        plain.addRect(rect);
        QCOMPARE(Fill(flagsOff), Fill(plain));
    }

    // Clockwise through the top-left sector runs from the leftmost point to the topmost, so the
    // end is 10 right and 10 up: (30, 10). The anticlockwise arc runs the same sector backwards
    // and ends at the opposite offset, (10, 30).
    void quarterCircles_data()
    {
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<cDrawingUtility::eEllipseSector>("sector");
        QTest::addColumn<QPointF>("end");
        // From (20, 20) with radius 10.
        QTest::newRow("cw top-left") << true << D::SECTOR_TOP_LEFT << QPointF(30, 10);
        QTest::newRow("cw top-right") << true << D::SECTOR_TOP_RIGHT << QPointF(30, 30);
        QTest::newRow("cw bottom-right") << true << D::SECTOR_BOTTOM_RIGHT << QPointF(10, 30);
        QTest::newRow("cw bottom-left") << true << D::SECTOR_BOTTOM_LEFT << QPointF(10, 10);
        QTest::newRow("acw top-left") << false << D::SECTOR_TOP_LEFT << QPointF(10, 30);
        QTest::newRow("acw top-right") << false << D::SECTOR_TOP_RIGHT << QPointF(10, 10);
        QTest::newRow("acw bottom-right") << false << D::SECTOR_BOTTOM_RIGHT << QPointF(30, 10);
        QTest::newRow("acw bottom-left") << false << D::SECTOR_BOTTOM_LEFT << QPointF(30, 30);
    }
    void quarterCircles()
    {
        QFETCH(bool, clockwise);
        QFETCH(cDrawingUtility::eEllipseSector, sector);
        QFETCH(QPointF, end);
        QPainterPath path(QPointF(20, 20));
        if (clockwise)
            D::DrawClockwiseQuarterEllipse(path, sector, 10);
        else
            D::DrawAntiClockwiseQuarterEllipse(path, sector, 10);
        // The arc starts where the path stood: no connecting line first.
        QCOMPARE(path.elementAt(1).type, QPainterPath::CurveToElement);
        QVERIFY(qAbs(path.currentPosition().x() - end.x()) < 1e-9);
        QVERIFY(qAbs(path.currentPosition().y() - end.y()) < 1e-9);
    }

    void badSectorTraces()
    {
        cRecordingLogger logger;
        QPainterPath path(QPointF(5, 5));
        // 7 and -1 lie outside the enum; each function logs its own message, which makes two.
        D::DrawClockwiseQuarterEllipse(path, static_cast<D::eEllipseSector>(7), 4);
        D::DrawAntiClockwiseQuarterEllipse(path, static_cast<D::eEllipseSector>(-1), 4);
        QCOMPARE(logger.Count("Unhandled enum value"), 2);
    }

    void transformColour_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QList<int>>("change");
        QTest::addColumn<QList<int>>("hsva");
        // Hue is a circle of 360 degrees: 350 + 20 = 370 becomes 10, and 10 - 20 = -10 becomes
        // 350.
        QTest::newRow("hue wraps up") << QColor::fromHsv(350, 100, 100) << QList<int>{20, 0, 0, 0}
                                      << QList<int>{10, 100, 100, 255};
        QTest::newRow("hue wraps down") << QColor::fromHsv(10, 100, 100)
                                        << QList<int>{-20, 0, 0, 0}
                                        << QList<int>{350, 100, 100, 255};
        // Saturation stops at its limit and does not wrap: 200 + 100 = 300 becomes 255.
        QTest::newRow("saturation clamps") << QColor::fromHsv(100, 200, 100)
                                           << QList<int>{0, 100, 0, 0}
                                           << QList<int>{100, 255, 100, 255};
        // Hue and saturation must survive a value of 0. A colour that went through RGB would come
        // back as black, with neither.
        QTest::newRow("value and alpha clamp at 0") << QColor::fromHsv(100, 200, 100, 50)
                                                    << QList<int>{0, 0, -300, -80}
                                                    << QList<int>{100, 200, 0, 0};
    }
    void transformColour()
    {
        QFETCH(QColor, colour);
        QFETCH(QList<int>, change);
        QFETCH(QList<int>, hsva);
        const QColor result =
            D::TransformColour(colour, change.at(0), change.at(1), change.at(2), change.at(3));
        QCOMPARE(result.hsvHue(), hsva.at(0));
        QCOMPARE(result.hsvSaturation(), hsva.at(1));
        QCOMPARE(result.value(), hsva.at(2));
        QCOMPARE(result.alpha(), hsva.at(3));
    }

    void applyAlpha_data()
    {
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<uint>("result");
        // The alpha is replaced, not multiplied: 0x01 rises to 128 (0x80) just as 0xFF falls to
        // it. A pixel with alpha 0 stays as it is, and the colour bits do not change.
        QTest::newRow("opaque red") << 0xFFFF0000u << 0x80FF0000u;
        QTest::newRow("transparent kept") << 0x00FF0000u << 0x00FF0000u;
        QTest::newRow("faint raised") << 0x01123456u << 0x80123456u;
    }
    void applyAlpha()
    {
        QFETCH(uint, pixel);
        QFETCH(uint, result);
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(pixel);
        D::ApplyAlpha(image, 128);
        // The last pixel of the last row shows that the whole image was covered.
        QCOMPARE(image.pixel(2, 1), result);
    }

    void instanceWithoutMainTraces()
    {
        cRecordingLogger logger;
        // This test creates no instance, so the call returns null and logs the reason once.
        QVERIFY(!D::Instance());
        QCOMPARE(logger.Count("gDrawingUtility is NULL"), 1);
    }

    void heightFromGain_data()
    {
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        // Gains count 256 to the dB, so 3584 is 14 dB and 6144 is 24 dB; 100 * 14 / 24 = 58.3
        // gives 58.
        QTest::newRow("14 dB of 0..24 dB on 100") << 3584 << 0 << 6144 << 58;
        QTest::newRow("3 dB") << 768 << 0 << 6144 << 12;
        // The result is rounded down, not towards zero: 100 * -1 / 6144 is just below 0 and gives
        // -1.
        QTest::newRow("below the bottom rounds down") << -1 << 0 << 6144 << -1;
        // Equal bottom and top would mean a division by zero; INT_MIN is the answer for that case.
        QTest::newRow("no range") << 0 << 0 << 0 << INT_MIN;
    }
    void heightFromGain()
    {
        QFETCH(int, gain);
        QFETCH(int, bottom);
        QFETCH(int, top);
        QFETCH(int, height);
        QCOMPARE(cScaleUtility::GetHeightFromGain(gain, bottom, top, 100), height);
    }
};

ZRM_TEST_MAIN(tst_DrawingUtility)
#include "tst_drawingutility.moc"
