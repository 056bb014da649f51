// Fill styles as brushes, and the test programs' font holder.

#include "ColourPalette.h"
#include "cTestingModulesFontManager.h"
#include "sFillStyle.h"
#include "TestMain.h"

#include <QLinearGradient>
#include <QtTest>

namespace ZRM_TOPIC
{

// Qt Test runs the private slots in order and calls a slot once per row of its _data partner.
// Since the Q_OBJECT class is declared in a .cpp file, the moc output has to be included at the
// end of that file.
class tst_FillStyle : public QObject
{
    Q_OBJECT

private slots:
    void solidIgnoresDirection()
    {
        // QBrush equality covers the brush style as well as the colour, so a gradient brush would
        // fail here even if it began with this colour. The two flags are set to show that they
        // have no effect without a gradient.
        sFillStyle solid(QColor(10, 20, 30));
        solid.mHorizontal = true;
        solid.mMiddle = true;
        const QBrush expected(QColor(10, 20, 30));
        QCOMPARE(solid.CreateBrush(), expected);
        QCOMPARE(solid.CreateBrush(QSizeF(50, 20)), expected);
        QCOMPARE(solid.CreateBrush(QRectF(1, 2, 50, 20)), expected);
        QVERIFY(!sFillStyle().mGradient);
    }

    void stops_data()
    {
        QTest::addColumn<bool>("middle");
        QTest::addColumn<int>("count");
        QTest::newRow("middle stop") << true << 3;
        QTest::newRow("middle flag cleared") << false << 2;
    }
    void stops()
    {
        QFETCH(bool, middle);
        QFETCH(int, count);
        // The middle colour and its position 0.4 are passed in both rows. With the flag cleared
        // they must be dropped, leaving red at 0 and blue at 1.
        sFillStyle style(false, Qt::red, Qt::green, Qt::blue, middle, 0.0, 0.4, 1.0);
        // The brush is a temporary that owns the gradient. Copying the stops within the same
        // statement keeps them valid after the brush is gone.
        const QGradientStops stops = style.CreateBrush().gradient()->stops();
        QCOMPARE(stops.size(), count);
        QCOMPARE(stops.first(), QGradientStop(0.0, QColor(Qt::red)));
        QCOMPARE(stops.last(), QGradientStop(1.0, QColor(Qt::blue)));
        if (middle)
            QCOMPARE(stops.at(1), QGradientStop(0.4, QColor(Qt::green)));
    }

    void gradientEnds_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("useRect");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        // The rectangle is 100 x 50 at (10, 20). A vertical gradient keeps x and ends at y = 20 +
        // 50 = 70, a horizontal one keeps y and ends at x = 10 + 100 = 110. A bare size starts
        // from the origin instead.
        QTest::newRow("vertical rect") << false << true << QPointF(10, 20) << QPointF(10, 70);
        QTest::newRow("horizontal rect") << true << true << QPointF(10, 20) << QPointF(110, 20);
        QTest::newRow("vertical size") << false << false << QPointF(0, 0) << QPointF(0, 50);
        QTest::newRow("horizontal size") << true << false << QPointF(0, 0) << QPointF(100, 0);
    }
    void gradientEnds()
    {
        QFETCH(bool, horizontal);
        QFETCH(bool, useRect);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        const sFillStyle style(horizontal, Qt::black, Qt::white);
        const QBrush brush = useRect ? style.CreateBrush(QRectF(10, 20, 100, 50))
                                     : style.CreateBrush(QSizeF(100, 50));
        // The cast is unchecked and relies on the style giving a linear gradient. The pointer
        // belongs to the brush, which is therefore held in a variable until both ends are
        // compared.
        const auto* gradient = static_cast<const QLinearGradient*>(brush.gradient());
        QCOMPARE(gradient->start(), start);
        QCOMPARE(gradient->finalStop(), end);
    }

    void fontHolderLifecycle()
    {
        cTestingModulesFontManager::Cleanup(); // without Init: nothing
        cTestingModulesFontManager::Init();
        cTestingModulesFontManager* first = cTestingModulesFontManager::Instance();
        QCOMPARE(first->mFirstReference, &cFontManager::Instance()->mWhiteTextStyle);
        QCOMPARE(first->mFirstReference->mColour, nPalette::WHITE);
        cTestingModulesFontManager::Init(); // second call: same instance
        QCOMPARE(cTestingModulesFontManager::Instance(), first);
        cTestingModulesFontManager::Cleanup();
        // Cleanup released the font manager too: a new one takes a new scale.
        cFontManager::Init(0.5f);
        // Entry 13 is a 12-point font, and 12 * 0.5 + 2 = 8. Had the earlier manager survived,
        // Init would have kept it and the size would still be 14.
        QCOMPARE(cFontManager::Instance()->mScaledFonts[13].mFont.pointSize(), 8);
        // The half-scale manager has to go before the holder starts again, or the last size check
        // would read 8 instead of 12 + 2 = 14.
        cFontManager::Cleanup();
        cTestingModulesFontManager::Init();
        QCOMPARE(cTestingModulesFontManager::Instance()->mFirstReference,
                 &cFontManager::Instance()->mWhiteTextStyle);
        QCOMPARE(cFontManager::Instance()->mScaledFonts[13].mFont.pointSize(), 14);
        cTestingModulesFontManager::Cleanup();
    }
};

ZRM_TEST_MAIN(tst_FillStyle)

} // namespace ZRM_TOPIC

#include "tst_fillstyle.moc"
