/*
 * Checks the font manager's table of fonts, the scaled copies made from it and the text styles
 * that refer to them, along with the fixed screen scale. Each font test calls Init with a scale
 * and reads the singleton's public fields. The singleton outlives a test function, so cleanup
 * releases it between tests and data rows.
 */
#include "ColourPalette.h"
#include "cFontManager.h"
#include "cScreenScaling.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

class tst_Fonts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row. Init keeps an existing
    // instance, so without it a row for 0.5 would still see the fonts made for 1.0.
    void cleanup() { cFontManager::Cleanup(); }

    void table()
    {
        cFontManager::Init(1.0f);
        const cFontManager& fonts = *cFontManager::Instance();
        static const int POINTS[cFontManager::NUMBER_OF_FONTS] = {
            6, 6, 7, 7, 8, 8, 8, 9, 9, 10, 10, 10, 11, 12, 12, 12, 13, 14, 14, 15, 16, 16, 18, 20, 20, 24, 24};
        for (int i = 0; i < cFontManager::NUMBER_OF_FONTS; ++i) {
            QCOMPARE(fonts.mFonts[i].family(), QStringLiteral("Arial"));
            QCOMPARE(fonts.mFonts[i].pointSize(), POINTS[i]);
            QCOMPARE(fonts.mScaledFonts[i].mFont.pointSize(), POINTS[i] + 2);
            // Scaling may change the point size only; the weight has to carry over.
            QCOMPARE(fonts.mScaledFonts[i].mFont.weight(), fonts.mFonts[i].weight());
            QVERIFY(!fonts.mFonts[i].italic());
            QVERIFY(!fonts.mScaledFonts[i].mMetricsValid);
        }
        QCOMPARE(fonts.mFonts[5].weight(), 63);
        QCOMPARE(fonts.mFonts[11].weight(), 87);
        // Entries 25 and 26 are both 24 points and differ in weight alone.
        QCOMPARE(fonts.mFonts[25].weight(), int(QFont::Bold));
        QCOMPARE(fonts.mFonts[26].weight(), int(QFont::Normal));
        // Comparing addresses shows that the style refers to the table's own font and not to an
        // equal copy.
        QCOMPARE(&fonts.mGreyTextStyle.mFont, &fonts.mScaledFonts[13].mFont);
        QCOMPARE(fonts.mWhiteTextStyle.mColour, nPalette::WHITE);
        QCOMPARE(fonts.mGreyTextStyle.mColour, QColor(130, 130, 130));
        QCOMPARE(fonts.mBlackTextStyle.mColour, nPalette::BLACK);
    }

    void scaledSizes_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("points");
        QTest::newRow("1.0 entry 0") << 1.0f << 0 << 8;
        QTest::newRow("1.0 entry 26") << 1.0f << 26 << 26;
        QTest::newRow("0.5 entry 0") << 0.5f << 0 << 5;
        QTest::newRow("0.5 entry 26") << 0.5f << 26 << 14;
        // The expected sizes fit points * scale + 2, cut to a whole number and never below 4.
        // Entry 0 gives 6 * 0.25 + 2 = 3.5, raised to 4; entry 12 gives 11 * 0.25 + 2 = 4.75, cut
        // to 4; entry 13 is the first to reach 5.
        for (int entry = 0; entry <= 12; ++entry)
            QTest::addRow("0.25 entry %d", entry) << 0.25f << entry << 4;
        QTest::newRow("0.25 entry 13") << 0.25f << 13 << 5;
    }

    void scaledSizes()
    {
        QFETCH(float, scale);
        QFETCH(int, entry);
        cFontManager::Init(scale);
        // QTEST fetches the expected value from the "points" column itself.
        QTEST(cFontManager::Instance()->mScaledFonts[entry].mFont.pointSize(), "points");
    }

    void secondInitChangesNothing()
    {
        cFontManager::Init(1.0f);
        cFontManager* first = cFontManager::Instance();
        cFontManager::Init(0.5f);
        QCOMPARE(cFontManager::Instance(), first);
        QCOMPARE(first->mScaledFonts[0].mFont.pointSize(), 8);
    }

    void screenScaleStaysOne()
    {
        QCOMPARE(cScreenScaling::GetScalingFactor(), 1.0);
        QCOMPARE(cScreenScaling::GetPlatformDpiFontScale(), 1.0);
    }
};

ZRM_TEST_MAIN(tst_Fonts)

} // namespace ZRM_TOPIC

#include "tst_fonts.moc"
