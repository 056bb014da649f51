// The "graphicsfactory" image provider: which graphic each id reaches, with
// which text and size, and what bad or empty requests give.

#include "TBNetTestSupport.h"
#include "cBasicGraphicsFactory.h"
#include "cQMLFactoryImageProvider.h"
#include "cTestingModulesFontManager.h"
#include "TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

typedef cBasicGraphicsFactory F;
// The common signature of the static GetPixmap functions, so that a data row can name the graphic
// it expects as a plain function pointer.
typedef QImage (*tDraw)(QSize, QString);

} // namespace

// Lets the function pointer be stored in a QVariant, which addColumn and QFETCH need. The macro
// has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(tDraw)

class tst_ImageProvider : public QObject
{
    Q_OBJECT

private slots:
    // Drawn texts take the font manager's fonts, which main makes first.
    void initTestCase() { cTestingModulesFontManager::Init(); }
    void cleanupTestCase() { cTestingModulesFontManager::Cleanup(); }
    // An empty cache before each row means that an image found in it, or a count of 0, comes from
    // the current request.
    void init() { cBasicGraphicsFactoryInterface::DeleteInstance(); }

    // One row per selection rule, in the provider's order. draw is the
    // graphic the id must reach, called with drawStyle at drawSize; without
    // a graphic the provider answers by itself: flat fills one colour over
    // an RGB32 image, else the answer is null with a size of 0 x 0.
    void selection_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<tDraw>("draw");
        QTest::addColumn<QString>("drawStyle");
        QTest::addColumn<QSize>("drawSize");
        // The value 0 stands for "no flat fill". Since the colours used are opaque, a real one is
        // never 0.
        QTest::addColumn<uint>("flat");
        const QSize s(40, 30);
        // All the rows request 40 x 30; drawSize is separate because the provider may answer with
        // another size. Rows that leave out the last argument expect no flat fill.
        auto row = [&](const char* name, const QString& id, tDraw draw, const QString& style,
                       QSize drawSize, uint flat = 0) {
            QTest::newRow(name) << id << s << draw << style << drawSize << flat;
        };
        row("1 icon", "ICON_MUTE", &F::Icon::GetPixmap, "ICON_MUTE", s);
        row("2 stereo cell", "CELL_STEREO_X", &F::Cell::GetPixmap, "CELL_STEREO_X", s);
        row("3 cell", "CELL_INACTIVE", &F::Cell::GetPixmap, "CELL_INACTIVE", s);
        // The slider ignores the requested height of 30 and is drawn at 40 x 20.
        row("4 slider", "SLIDER", &F::ListboxSlider::GetPixmap, "SLIDER", QSize(40, 20));
        // The graphic gets only what follows the family name, here "_X", while most other rows
        // pass the id on unchanged.
        row("5 meter background", "METER_BORDERED_BACKGROUND_X",
            &F::MeterBorderedBackground::GetPixmap, "_X", s);
        row("6 analyser bar", "GEQ_RTA_PEAK", nullptr, "", s, 0xFFFF0000u);
        // The first row without a graphic: the PEAK in the id selects opaque red, filled by the
        // provider itself.
        row("7 bar without scale", "PEAK_HOLD_METER Min:**0** Max:**6144**",
            &F::MeterGradient::GetPixmap, "PEAK_HOLD_METER Min:**0** Max:**6144**", s);
        // The leading "X " shows that the family name need not stand at the start of the id.
        row("8 scaled meter", "X GR_METER Min:**-5120** Max:**2560**",
            &F::ScaledMeter::GetPixmap, "X GR_METER Min:**-5120** Max:**2560**", s);
        row("9 stereo meter", "METER_STEREO_STYLE_DEFAULT RIGHT  Min:**0** Max:**6144**",
            &F::ScaledStereoMeter::GetPixmap,
            "METER_STEREO_STYLE_DEFAULT RIGHT  Min:**0** Max:**6144**", s);
        row("10 separate scale", "METER_SCALE_LEFT", &F::SeparateMeterScale::GetPixmap,
            "METER_SCALE_LEFT", s);
        // Only the leading "BUTTON_" is cut off. The second BUTTON inside the name stays, so a
        // replacement of every occurrence would break this row.
        row("11 button", "BUTTON_BASIC_RED_RECT_BUTTON*OFF**DOWN*", &F::ButtonPixmap::GetPixmap,
            "BASIC_RED_RECT_BUTTON*OFF**DOWN*", s);
        row("12 tab", "TAB_ACTIVE_DEFAULT", &F::TabBackground::GetPixmap, "TAB_ACTIVE_DEFAULT", s);
        // This id also begins with ROTARY, so the dial has to be told apart from the rotary body
        // of the next row.
        row("13 rotary dial", "ROTARY_DIAL*DEFAULT", &F::RotaryDial::GetPixmap,
            "ROTARY_DIAL*DEFAULT", s);
        row("14 rotary body", "ROTARY*GLOW*GREY*ON*", &F::Rotary::GetPixmap,
            "ROTARY*GLOW*GREY*ON*", s);
        row("15 value box", "VALUE_ACTIVE", &F::ValueWidgetBase::GetPixmap, "VALUE_ACTIVE", s);
        // PANEL begins with PAN, the word of the pan box in the next row, so a loose test for PAN
        // placed earlier would send panels to the wrong graphic.
        row("16 panel", "PANEL_DEFAULT", &F::Panel::GetPixmap, "PANEL_DEFAULT", s);
        row("17 pan box", "PAN_ACTIVE", &F::PanWidgetBase::GetPixmap, "PAN_ACTIVE", s);
        // The handle's id contains the whole family name of the track below it; the longer name
        // must win.
        row("18 selection handle", "LIST_SELECTION_HANDLE*DISABLED",
            &F::ListSelectionWidgetHandle::GetPixmap, "LIST_SELECTION_HANDLE*DISABLED", s);
        row("19 selection track", "LIST_SELECTION*DISABLED",
            &F::ListSelectionWidgetBase::GetPixmap, "LIST_SELECTION*DISABLED", s);
        row("20 list item", "LIST_ITEM_TOUCHED", &F::ListboxItemBackground::GetPixmap,
            "LIST_ITEM_TOUCHED", s);
        row("21 list box", "LIST_BOX_BACKGROUND_DEFAULT", &F::ListboxBackground::GetPixmap,
            "LIST_BOX_BACKGROUND_DEFAULT", s);
        // Reaches the same graphic as row 1, although the id has no ICON_ in it.
        row("22 indicator icon", "WHITE_LOCK", &F::Icon::GetPixmap, "WHITE_LOCK", s);
        row("23 fader cap", "FADER_STYLE_DEFAULT KNOB", &F::FaderKnob::GetPixmap,
            "FADER_STYLE_DEFAULT KNOB", s);
        row("24 fader background", "FADER_STYLE_DEFAULT BACKGROUND",
            &F::FaderBackground::GetPixmap, "FADER_STYLE_DEFAULT BACKGROUND", s);
        // With neither KNOB nor BACKGROUND in the id no fader graphic is chosen. The flat value
        // stays 0, so the test expects a null image and a size of 0 x 0.
        row("25 fader other", "FADER_STYLE_DEFAULT", nullptr, "", QSize(0, 0));
        row("26 editor arrow", "EDITOR_ARROW_UP_ENABLED", &F::EditorArrow::GetPixmap,
            "EDITOR_ARROW_UP_ENABLED", s);
        // The id contains ROTARY but must not be caught by the rotary rules, which come earlier in
        // the order.
        row("27 glow", "GLOW_EFFECT_ROTARY", &F::SelectionGlow::GetPixmap, "GLOW_EFFECT_ROTARY",
            s);
        row("28 led", "LED GREEN*ON*", &F::LED::GetPixmap, "LED GREEN*ON*", s);
        // Contains BUTTON and still has to get past rule 11 to its own graphic.
        row("29 radio button", "RADIO_BUTTON*OFF*", &F::RadioButton::GetPixmap,
            "RADIO_BUTTON*OFF*", s);
        // As with the selection handle, the longer name contains the shorter one of the next row
        // and must be matched first.
        row("30 progress background", "PROGRESS_BAR_BACKGROUND",
            &F::ProgressBarBackground::GetPixmap, "PROGRESS_BAR_BACKGROUND", s);
        row("31 progress bar", "PROGRESS_BAR", &F::ProgressBar::GetPixmap, "PROGRESS_BAR", s);
        row("32 pager dot", "PAGER_DOT_OFF", &F::FlickablePagerDot::GetPixmap, "PAGER_DOT_OFF", s);
        row("33 unknown", "NO_SUCH_GRAPHIC", nullptr, "", s, 0xFFFF00FFu);
    }
    void selection()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(tDraw, draw);
        QFETCH(QString, drawStyle);
        QFETCH(QSize, drawSize);
        QFETCH(uint, flat);
        cQMLFactoryImageProvider provider;
        // An impossible size as a marker: if the provider did not write the size, the comparison
        // below would show -7 x -7.
        QSize sizeOut(-7, -7);
        const QImage image = provider.requestImage(id, &sizeOut, requested);
        QCOMPARE(sizeOut, drawSize);
        if (!draw) {
            if (!flat) {
                QVERIFY(image.isNull());
                return;
            }
            QCOMPARE(image.format(), QImage::Format_RGB32);
            // Built in the same RGB32 format because QImage equality also takes the format into
            // account.
            QImage expected(requested, QImage::Format_RGB32);
            expected.fill(flat);
            QCOMPARE(image, expected);
            return;
        }
        // Called directly, without the provider or its cache, so this is an independent picture of
        // the style text and size the row expects.
        const QImage expected = draw(drawSize, drawStyle);
        // Two null images compare equal, so without this check a row would pass when the graphic
        // refuses the style on both paths.
        QVERIFY(!image.isNull());
        QCOMPARE(image, expected);
        // The cache holds it under the text the graphic was handed.
        QVERIFY(!cBasicGraphicsFactoryInterface::Instance()->FindCachedImage(drawSize, drawStyle)
                     .isNull());
    }

    void stereoOnlyForStereoCell()
    {
        cQMLFactoryImageProvider provider;
        QSize out;
        // Rows 2 and 3 of the selection table reach the same graphic, so they cannot show that the
        // stereo form looks different; this compares the two at one size.
        const QImage stereo = provider.requestImage("CELL_STEREO", &out, QSize(40, 30));
        const QImage mono = provider.requestImage("CELL", &out, QSize(40, 30));
        QVERIFY(stereo != mono);
    }

    // "TINY_GR_METER" contains "GR_METER" but reaches the bar without scale:
    // the gain-reduction bar's red, and the grey one for its grey form, with
    // no trace; the tiny display meter is the default meter's bar.
    void tinyMeterReachesTheBar_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("scaledFamily");
        // The second id names the larger meter of the same colours. Range and state text are equal
        // in both, so only the family name can make a difference.
        QTest::newRow("red") << "TINY_GR_METER Mono Min:**-5120** Max:**0** ACTIVE"
                             << "GR_METER Mono Min:**-5120** Max:**0** ACTIVE";
        QTest::newRow("grey") << "TINY_GREY_GR_METER Mono Min:**-5120** Max:**0** ACTIVE"
                              << "GREY_GR_METER Mono Min:**-5120** Max:**0** ACTIVE";
        QTest::newRow("display") << "DEFAULT_TINY_METER Mono Min:**-5120** Max:**0** ACTIVE"
                                 << "METER_STYLE_DEFAULT Mono Min:**-5120** Max:**0** ACTIVE";
        QTest::newRow("display, off") << "DEFAULT_TINY_METER Mono Min:**-5120** Max:**0** INACTIVE"
                                      << "METER_STYLE_DEFAULT Mono Min:**-5120** Max:**0** INACTIVE";
    }
    void tinyMeterReachesTheBar()
    {
        QFETCH(QString, id);
        QFETCH(QString, scaledFamily);
        cRecordingLogger logger;
        cQMLFactoryImageProvider provider;
        const QSize size(8, 40);
        QSize out(-7, -7);
        const QImage image = provider.requestImage(id, &out, size);
        QCOMPARE(out, size);
        // The graphic receives the id unchanged, including the TINY part.
        QCOMPARE(image, F::MeterGradient::GetPixmap(size, id));
        // The bar of the scaled family it is the small form of.
        QCOMPARE(image, F::MeterGradient::GetPixmap(size, scaledFamily));
        // No record at all may appear, so the small forms count as known styles and do not fall
        // back with a trace.
        QCOMPARE(static_cast<int>(logger.Records().size()), 0);
    }

    void sliderIsAlways40By20ButNotWithoutSize()
    {
        cQMLFactoryImageProvider provider;
        QSize out;
        QCOMPARE(provider.requestImage("SLIDER", &out, QSize(200, 200)).size(), QSize(40, 20));
        QCOMPARE(out, QSize(40, 20));
        // The first call has written 40 x 20, so the marker is set again to see whether the second
        // call writes anything.
        out = QSize(-7, -7);
        // The size test comes before the slider's fixed size: a request of 0 x 0 gives null and
        // leaves the caller's size untouched.
        QVERIFY(provider.requestImage("SLIDER", &out, QSize(0, 0)).isNull());
        QCOMPARE(out, QSize(-7, -7));
    }

    void unknownIdIsMagentaWithOneTrace()
    {
        cRecordingLogger logger;
        cQMLFactoryImageProvider provider;
        QSize out;
        const QImage image = provider.requestImage("NO_SUCH_GRAPHIC", &out, QSize(30, 10));
        QCOMPARE(out, QSize(30, 10));
        QCOMPARE(image.size(), QSize(30, 10));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // Checks the whole area, so a partly filled image would fail. RGB32 pixels read back with
        // full alpha, hence the leading FF in the expected value.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), 0xFFFF00FFu);
        QCOMPARE(logger.Count("Unhandled style in cQMLFactoryImageProvider: NO_SUCH_GRAPHIC"), 1);
        // Together with the count above, this means the one trace is the expected text and nothing
        // else was logged.
        QCOMPARE(static_cast<int>(logger.Records().size()), 1);
    }

    void sizeBelowOneIsNullAndQuiet_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("0 x 0") << QSize(0, 0);
        QTest::newRow("0 width") << QSize(0, 10);
        QTest::newRow("negative height") << QSize(10, -1);
        // A default QSize is -1 x -1, so it falls under the same rule as the other sizes below
        // one.
        QTest::newRow("invalid") << QSize();
    }
    void sizeBelowOneIsNullAndQuiet()
    {
        QFETCH(QSize, requested);
        cRecordingLogger logger;
        cQMLFactoryImageProvider provider;
        QSize out(-7, -7);
        // At a usable size this id would give magenta and a trace. Null, an untouched size and an
        // empty log together show that the request ends before a graphic is looked for.
        QVERIFY(provider.requestImage("NO_SUCH_GRAPHIC", &out, requested).isNull());
        QCOMPARE(out, QSize(-7, -7));
        QCOMPARE(static_cast<int>(logger.Records().size()), 0);
        QCOMPARE(cBasicGraphicsFactoryInterface::Instance()->CachedImageCount(), 0);
    }

    void prefixedIdSkipsTheSizeTest()
    {
        cQMLFactoryImageProvider provider;
        QSize out(-7, -7);
        // Unlike the plain ids above, the prefixed one goes on past the size test, so the size is
        // written as 0 x 0 instead of keeping the marker. The image is null all the same, and
        // nothing is cached.
        QVERIFY(provider.requestImage("BI_LED GREEN*ON*", &out, QSize(0, 0)).isNull());
        QCOMPARE(out, QSize(0, 0));
        QCOMPARE(cBasicGraphicsFactoryInterface::Instance()->CachedImageCount(), 0);
        // At a real size the prefix is simply removed.
        const QImage led = provider.requestImage("BI_LED GREEN*ON*", &out, QSize(20, 20));
        QCOMPARE(led, F::LED::GetPixmap(QSize(20, 20), "LED GREEN*ON*"));
    }

    void faderWithoutPartIsNull()
    {
        cQMLFactoryImageProvider provider;
        QSize out(-7, -7);
        // Null at a valid size: here the missing part in the id is the cause, and the size is
        // reported as 0 x 0, whereas a request refused for its size leaves it alone.
        QVERIFY(provider.requestImage("FADER_STYLE_DEFAULT", &out, QSize(30, 30)).isNull());
        QCOMPARE(out, QSize(0, 0));
    }

    void analyserBars_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<uint>("pixel");
        // The id has both INACTIVE and PEAK, so black shows that the inactive test takes
        // precedence over the peak colour. The last row has neither word and gives the green level
        // bar.
        QTest::newRow("inactive is black") << "GEQ_RTA INACTIVE PEAK" << 0xFF000000u;
        QTest::newRow("peak is red") << "GEQ_RTA PEAK" << 0xFFFF0000u;
        QTest::newRow("level is green") << "X_GEQ_RTA" << 0xFF00FF00u;
    }
    void analyserBars()
    {
        QFETCH(QString, id);
        QFETCH(uint, pixel);
        cQMLFactoryImageProvider provider;
        QSize out;
        const QImage image = provider.requestImage(id, &out, QSize(6, 12));
        QCOMPARE(out, QSize(6, 12));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // Pixels (0, 0) and (5, 11) are opposite corners of the 6 x 12 image, so a fill that stops
        // short of the far edge would be noticed.
        QCOMPARE(image.pixel(0, 0), pixel);
        QCOMPARE(image.pixel(5, 11), pixel);
    }

    void qmlImageLoadsAsynchronously()
    {
        // Declared before the component and the image so that it is destroyed after them; both
        // need a living engine.
        QQmlEngine engine;
        // The engine takes ownership of the provider, so it is not deleted here.
        engine.addImageProvider(QStringLiteral("graphicsfactory"), new cQMLFactoryImageProvider);
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\n"
                          "Image { source: \"image://graphicsfactory/PANEL_DEFAULT\";"
                          " sourceSize.width: 64; sourceSize.height: 48 }",
                          QUrl());
        // The object returned by create belongs to the caller. It is null if the QML text has an
        // error, and the next check then prints the reason.
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        // Forced asynchronous: not ready when made, ready later.
        const int LOADING = 2, READY = 1;
        // The finished picture is delivered through the event loop, which has not run since
        // create, so the status must still be loading.
        QCOMPARE(image->property("status").toInt(), LOADING);
        // The macro keeps processing events while it waits, and that is what lets the loaded image
        // arrive.
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), READY, 60000);
        // The implicit size follows the loaded picture, so 64 x 48 shows that sourceSize reached
        // the provider as the requested size.
        QCOMPARE(image->property("implicitWidth").toReal(), 64.0);
        QCOMPARE(image->property("implicitHeight").toReal(), 48.0);
    }
};

// Fonts and Qt Quick items need a GUI application, so the guiless main of the other tests would
// not do here.
ZRM_TEST_MAIN(tst_ImageProvider)
#include "tst_imageprovider.moc"
