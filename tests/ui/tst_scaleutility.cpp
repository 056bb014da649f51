// Levels to heights on a linear scale and back.

#include "cScaleUtility.h"
#include "TestMain.h"

#include <QtTest>

#include <climits>

namespace ZRM_TOPIC
{

class tst_ScaleUtility : public QObject
{
    Q_OBJECT

private slots:
    void heights()
    {
        // Four-argument form: -51.2 dB .. +14 dB over 300 pixels.
        QCOMPARE(cScaleUtility::GetHeightFromGain(0, -5120, 3584, 300), 176);
        QCOMPARE(cScaleUtility::GetHeightFromGain(-5120, -5120, 3584, 300), 0);
        QCOMPARE(cScaleUtility::GetHeightFromGain(3584, -5120, 3584, 300), 300);
        QCOMPARE(cScaleUtility::GetHeightFromGain(0, 0, 0, 300), INT_MIN);
        // Pixels-per-unit forms, unlimited and floored toward minus infinity.
        QCOMPARE(cScaleUtility::GetHeightFromGain(-30, 2.05f, -60), 61);
        QCOMPARE(cScaleUtility::GetHeightFromGain(-61, 2.05f, -60), -3);
        QCOMPARE(cScaleUtility::GetFloatHeightFromGain(-30, 2.05f, -60), 30 * 2.05f);
        QCOMPARE(cScaleUtility::ScaleLevel(10, 2.5f, 0), 25);
        QCOMPARE(cScaleUtility::ScaleLevel(-1, 2.5f, 0), -3);
        QCOMPARE(cScaleUtility::ScaleLevel(20, 2.5f, 0), 50);
        // ScaleHeight is the inverse of ScaleLevel.
        QCOMPARE(cScaleUtility::ScaleHeight(25.0f, 2.5f, 0), 10);
        QCOMPARE(cScaleUtility::ScaleHeight(26.0f, 2.5f, -60), -49);
        QCOMPARE(cScaleUtility::ScaleHeight(5.0f, 0.0f, 0), INT_MIN);
        // ScaleLevelFloat alone limits both ends.
        QCOMPARE(cScaleUtility::ScaleLevelFloat(11, 9.97f, 0, 10, 99.7f), 99.0f);
        QCOMPARE(cScaleUtility::ScaleLevelFloat(-1, 9.97f, 0, 10, 99.7f), 0.0f);
        QCOMPARE(cScaleUtility::ScaleLevelFloat(4, 2.5f, 0, 10, 25.0f), 10.0f);
    }
};

ZRM_TEST_GUILESS_MAIN(tst_ScaleUtility)

} // namespace ZRM_TOPIC

#include "tst_scaleutility.moc"
