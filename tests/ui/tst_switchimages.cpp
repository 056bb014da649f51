// Switch faces from the basic buttons, and the image set that holds them.

#include "TBNetTestSupport.h"
#include "cBasicGraphicsFactory.h"
#include "cBasicSwitchImageFactory.h"
#include "cSwitchImages.h"
#include "TestMain.h"

#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

class tst_SwitchImages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row. The graphics
    // factory is shared by the whole process, so without the reset the images of one row would
    // still be cached in the next, and the exact count of six in basicStyles() would fail.
    void init() { cBasicGraphicsFactoryInterface::DeleteInstance(); }

    void basicStyles_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("green") << "BASIC_GREEN_RECT_BUTTON";
        QTest::newRow("grey") << "BASIC_GREY_RECT_BUTTON";
        QTest::newRow("yellow") << "BASIC_YELLOW_RECT_BUTTON";
        QTest::newRow("red") << "BASIC_RED_RECT_BUTTON";
        QTest::newRow("blue") << "BASIC_BLUE_RECT_BUTTON";
        // The longer name gets the same two states and six images as the plain one, so a style is
        // recognised by how it begins. The cache lookup still uses the full text, with "_WIDE" in
        // it.
        QTest::newRow("prefix only") << "BASIC_GREEN_RECT_BUTTON_WIDE";
    }
    void basicStyles()
    {
        QFETCH(QString, style);
        cRecordingLogger logger;
        cBasicSwitchImageFactory factory;
        const QSize size(60, 30);
        QCOMPARE(factory.GetDefaultNumberOfSwitchStates(style), UBYTE(2));
        // The caller owns the returned set, hence the unique_ptr.
        std::unique_ptr<cSwitchImages> images(factory.GetSwitchImages(size, style));
        QVERIFY(images);
        QCOMPARE(images->NumberOfStates(), UBYTE(2));
        for (UBYTE state = 0; state < 2; ++state) {
            QCOMPARE(images->GetUpPixmap(state).size(), size);
            QCOMPARE(images->GetDownPixmap(state).size(), size);
            QCOMPARE(images->GetDisabledPixmap(state).size(), size);
        }
        // Exactly these six texts were asked of the button graphic.
        cBasicGraphicsFactoryInterface* cache = cBasicGraphicsFactoryInterface::Instance();
        QCOMPARE(cache->CachedImageCount(), 6);
        // Cache entries are found by size plus the style text with a suffix. Two states times up,
        // down and disabled give the six suffixes; state 0 is spelled OFF, state 1 State:1.
        for (const char* suffix : {" *OFF*", " *OFF*DOWN*", " *OFF*DISABLED*", " *State:1*",
                                   " *State:1*DOWN*", " *State:1*DISABLED*"})
            QVERIFY2(!cache->FindCachedImage(size, style + suffix).isNull(), suffix);
        QCOMPARE(static_cast<int>(logger.Records().size()), 0);
        // State 0 up is the off look; its down and disabled images keep the on look.
        QVERIFY(images->GetUpPixmap(0) != images->GetUpPixmap(1));
        // These two come from different texts, and so from two cache entries, yet must hold equal
        // pictures.
        QCOMPARE(images->GetDisabledPixmap(0), images->GetDisabledPixmap(1));
    }

    void unknownStyle()
    {
        cRecordingLogger logger;
        cBasicSwitchImageFactory factory;
        for (int call = 1; call <= 2; ++call) {
            std::unique_ptr<cSwitchImages> images(factory.GetSwitchImages(QSize(60, 30), "BOGUS"));
            QCOMPARE(images->NumberOfStates(), UBYTE(2));
            for (UBYTE state = 0; state < 2; ++state) {
                QVERIFY(images->GetUpPixmap(state).isNull());
                QVERIFY(images->GetDownPixmap(state).isNull());
                QVERIFY(images->GetDisabledPixmap(state).isNull());
            }
            // The count grows with the loop, 1 then 2: an unknown style is logged on every
            // request, not only the first, and still yields a two-state set of null images.
            QCOMPARE(logger.Count("Unhandled Style: BOGUS"), call);
        }
    }

    void setPixmapTwiceTracesOnceAndKeepsTheSecond()
    {
        cRecordingLogger logger;
        cSwitchImages images(3);
        QImage first(4, 4, QImage::Format_ARGB32), second(4, 4, QImage::Format_ARGB32);
        first.fill(Qt::red);
        second.fill(Qt::blue);
        // With three states, 2 is the last valid index. Filling an empty slot logs nothing.
        images.SetPixmap(2, cSwitchImages::DISPLAY_DOWN, first);
        QCOMPARE(logger.Records().size(), size_t(0));
        images.SetPixmap(2, cSwitchImages::DISPLAY_DOWN, second);
        QCOMPARE(logger.Count("cSwitchImages::SetPixmap() where a Pixmap already exists! Are you "
                              "sure you meant to do this?"),
                 1);
        QCOMPARE(images.GetDownPixmap(2), second);
        QVERIFY(images.GetUpPixmap(2).isNull());
        QVERIFY(images.GetDisabledPixmap(2).isNull());
    }

    void outOfRangeIsRefused()
    {
        cRecordingLogger logger;
        cSwitchImages images(2);
        QImage image(4, 4, QImage::Format_ARGB32);
        images.SetPixmap(2, cSwitchImages::DISPLAY_UP, image);
        // The cast forces a look value that is refused, while state 0 itself is valid. Together
        // with state 2 of a two-state set above, that makes two messages.
        images.SetPixmap(0, static_cast<cSwitchImages::eDisplayState>(3), image);
        QCOMPARE(logger.Count("out of range"), 2);
        // Reading a state past the end gives a null image. The messages were counted before this
        // call, so nothing it may log can enter the count.
        QVERIFY(images.GetUpPixmap(2).isNull());
    }
};

ZRM_TEST_MAIN(tst_SwitchImages)

} // namespace ZRM_TOPIC

#include "tst_switchimages.moc"
