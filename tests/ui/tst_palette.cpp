/*
 * Pins the palette's colour constants, its darkening helper and the default font family to literal
 * values, so that an accidental edit of a shared colour fails a named row. The data functions
 * supply a colour with the value expected of it, and the test functions compare the two as 8-bit
 * red, green, blue and alpha. The expected numbers are written out rather than derived from the
 * palette, except in the row where the base colour must come back unchanged.
 */
#include "ColourPalette.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

using namespace nPalette;

class tst_Palette : public QObject
{
    Q_OBJECT

private slots:
    void colours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("expected");
// The constant's own name becomes the row label, so a failure says which colour is wrong. A new
// palette colour needs its own line here to be covered.
#define ROW(NAME, R, G, B, A) QTest::newRow(#NAME) << NAME << QColor(R, G, B, A)
        ROW(GREY_127, 127, 127, 127, 255);
        ROW(GREY_63, 63, 63, 63, 255);
        ROW(GREY_31, 31, 31, 31, 255);
        ROW(BLACK, 0, 0, 0, 255);
        ROW(WHITE, 255, 255, 255, 255);
        ROW(GREY_225, 225, 225, 225, 255);
        ROW(BLUE, 0, 0, 255, 255);
        ROW(SKY_BLUE, 0, 174, 239, 255);
        ROW(GREEN, 0, 255, 0, 255);
        ROW(CYAN, 0, 255, 255, 255);
        ROW(GREY_30, 30, 30, 30, 255);
        ROW(BRIGHT_GREEN, 30, 240, 30, 255);
        ROW(GREY_37, 37, 37, 37, 255);
        ROW(EMERALD, 46, 204, 113, 255);
        ROW(STEEL_BLUE, 68, 108, 179, 255);
        ROW(TURQUOISE, 78, 205, 196, 255);
        ROW(GREY_90, 90, 90, 90, 255);
        ROW(GREY_130, 130, 130, 130, 255);
        ROW(LIME_GREEN, 140, 197, 64, 255);
        ROW(PURPLE, 180, 17, 204, 255);
        ROW(GREY_189, 189, 189, 189, 255);
        ROW(ORCHID, 200, 80, 200, 255);
        ROW(SIGNAL_RED, 237, 28, 36, 255);
        ROW(PALE_GOLD, 245, 215, 110, 255);
        ROW(AMBER, 247, 173, 52, 255);
        ROW(RED, 255, 0, 0, 255);
        ROW(MAGENTA, 255, 0, 255, 255);
        ROW(CORAL_RED, 255, 69, 74, 255);
        ROW(RED_ORANGE, 255, 90, 0, 255);
        ROW(ORANGE, 255, 165, 0, 255);
        ROW(LEMON_YELLOW, 255, 242, 0, 255);
        ROW(YELLOW, 255, 255, 0, 255);
        ROW(PALE_BLUE, 185, 223, 249, 255);
        ROW(LEAF_GREEN, 57, 181, 74, 255);
        ROW(TANGERINE, 241, 148, 41, 255);
        ROW(SUN_YELLOW, 249, 237, 50, 255);
        ROW(DEEP_TEAL, 10, 90, 120, 255);
        ROW(GREY_60, 60, 60, 60, 255);
        ROW(SLATE_GREY, 88, 89, 91, 255);
        ROW(TRANSPARENT, 0, 0, 0, 0);
        ROW(BLACK_ALPHA_128, 0, 0, 0, 128);
        ROW(GREY_32_ALPHA_80, 32, 32, 32, 80);
        ROW(GREY_32_ALPHA_90, 32, 32, 32, 90);
        ROW(GREY_50_ALPHA_180, 50, 50, 50, 180);
        ROW(GREY_70_ALPHA_190, 70, 70, 70, 190);
        ROW(RED_ALPHA_200, 255, 0, 0, 200);
        ROW(WHITE_ALPHA_20, 255, 255, 255, 20);
        ROW(WHITE_ALPHA_50, 255, 255, 255, 50);
        ROW(WHITE_ALPHA_90, 255, 255, 255, 90);
        ROW(WHITE_ALPHA_100, 255, 255, 255, 100);
        ROW(WHITE_ALPHA_140, 255, 255, 255, 140);
        ROW(WHITE_ALPHA_150, 255, 255, 255, 150);
        ROW(WHITE_ALPHA_180, 255, 255, 255, 180);
        ROW(WHITE_ALPHA_190, 255, 255, 255, 190);
        ROW(WHITE_ALPHA_200, 255, 255, 255, 200);
        ROW(GREY_29, 29, 29, 29, 255);
        ROW(CERULEAN, 40, 170, 225, 255);
        ROW(PEWTER_GREY, 141, 143, 144, 255);
        ROW(SILVER, 209, 211, 212, 255);
        ROW(LED_RED, 206, 68, 79, 255);
        ROW(LED_GREEN, 125, 186, 93, 255);
        ROW(LED_YELLOW, 211, 171, 83, 255);
        ROW(RED_DARKER_130, 196, 0, 0, 255);
        // The cell colours repeat values listed above, for example 189 grey for both borders here,
        // but have rows of their own so that changing one of them alone is noticed.
        ROW(UNSELECTABLE_CELL_BORDER, 189, 189, 189, 255);
        ROW(UNSELECTABLE_CELL_FILL, 0, 0, 0, 0);
        ROW(SELECTABLE_CELL_BORDER, 189, 189, 189, 255);
        ROW(SELECTABLE_CELL_FILL, 90, 90, 90, 255);
        ROW(SELECTED_CELL_BORDER, 78, 205, 196, 255);
        ROW(SELECTED_CELL_FILL, 0, 174, 239, 255);
#undef ROW
    }

    void colours()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, expected);
        // rgba() converts from other colour models, so comparing it alone would accept a constant
        // stored as HSV, for instance.
        QCOMPARE(colour.spec(), QColor::Rgb);
        QCOMPARE(colour.rgba(), expected.rgba());
    }

    void darker_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QColor>("expected");
        // The factor is a percentage divisor: 29 * 100 / 200 is 14.5, which comes out as 14, and
        // 255 * 100 / 130 is about 196.2, giving 196.
        QTest::newRow("dark grey by 200") << GREY_29 << 200 << QColor(14, 14, 14);
        QTest::newRow("red by 130") << RED << 130 << QColor(196, 0, 0);
        // Only the colour parts are divided; alpha 90 comes through as it was.
        QTest::newRow("alpha kept") << QColor(29, 29, 29, 90) << 200 << QColor(14, 14, 14, 90);
        // A factor of 0 must return the base colour, not divide by zero or turn black.
        QTest::newRow("no factor") << PALE_BLUE << 0 << PALE_BLUE;
    }

    void darker()
    {
        QFETCH(QColor, base);
        QFETCH(int, factor);
        QFETCH(QColor, expected);
        // Compared through rgba() because QColor's own equality also looks at the colour model and
        // at 16-bit components, where a computed colour can differ from one built out of 8-bit
        // numbers.
        QCOMPARE(PaletteDarker(base, factor).rgba(), expected.rgba());
    }

    void fontFamily() { QCOMPARE(DEFAULT_FONT_FAMILY, QStringLiteral("Arial")); }
};

ZRM_TEST_MAIN(tst_Palette)

} // namespace ZRM_TOPIC

#include "tst_palette.moc"
