// The simulated controller screen: the screen net object's decoding of the
// 13 screen parameters (against a driver that records its calls), the QML
// driver's values and their hand-off to the GUI thread, the driver fed by a
// real syscall thread while the GUI thread reads and deletes it, and the
// LCDScreen page drawn from it, with the longest texts the unit sends drawn
// whole.
#include "TBNetTestSupport.h"
#include "WarningRecorder.h"
#include "cFontManager.h"
#include "controllers/cLCDScreenDriverBase.h"
#include "controllers/cLCDScreenNetObject.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"
#include "TestMain.h"

#include <QDir>
#include <QImage>
#include <QFont>
#include <QMetaMethod>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtMath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QQuickWindow>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// The application's resource (qml/main.qrc); Q_INIT_RESOURCE would declare
// its registration inside the namespace below.
int qInitResources_main();

namespace ZRM_TOPIC
{

namespace {
// Every call the net object makes, with its arguments, in order.
class cRecordingScreenDriver : public cLCDScreenDriverBase
{
public:
    explicit cRecordingScreenDriver(const char* name)
        : cLCDScreenDriverBase(name)
    {
    }
    // Takes the net object down while this class is still whole: once the base destructor runs,
    // mCalls is gone and the overrides below no longer apply.
    ~cRecordingScreenDriver() override { DeleteNetObject(); }

    // The setters record enum values as plain numbers, so a value outside the enum shows up just
    // as it arrived, such as border 9 or northType 7.
    void SetBorderColour(eIPCtlrLCDBacklightColours c) override { Add("border", int(c)); }
    void SetMixSendColour(eIPCtlrLCDBacklightColours c) override { Add("mixSend", int(c)); }
    void SetNorthWidgetType(eLCDNorthWidgetType t) override { Add("northType", int(t)); }
    // Both images go into one entry, off before on, so a swapped pair would fail the comparison.
    void SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override
    {
        mCalls << QStringLiteral("northImages %1 %2").arg(int(off)).arg(int(on));
    }
    void SetNorthButtonText(const char* text) override { Add("northButtonText", text); }
    void SetNorthButtonWidgetState(bool state) override { Add("northState", int(state)); }
    void SetNorthTextWidgetText(const char* text) override { Add("northText", text); }
    void SetMidAreaText1(const char* text) override { Add("mid1", text); }
    void SetMidAreaText2(const char* text) override { Add("mid2", text); }
    void SetEastWidgetType(eLCDEastWidgetType t) override { Add("eastType", int(t)); }
    void SetEastFaderWidgetValue(UBYTE v) override { Add("fader", int(v)); }
    void SetEastMeterWidgetValue(UBYTE v) override { Add("meter", int(v)); }
    void SetSouthWidgetType(eLCDSouthWidgetType t) override { Add("southType", int(t)); }
    void SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override
    {
        mCalls << QStringLiteral("southImages %1 %2").arg(int(off)).arg(int(on));
    }
    void SetSouthButtonText(const char* text) override { Add("southButtonText", text); }
    void SetSouthButtonWidgetState(bool state) override { Add("southState", int(state)); }
    void SetSouthGainWidgetValue(UBYTE v) override { Add("gain", int(v)); }
    // The value is signed: payload byte 0x80 is recorded as -128, not 128.
    void SetSouthPanWidgetValue(signed char v) override { Add("pan", int(v)); }
    void SetSouthTextWidgetTextAlign(eTextHAlign a) override { Add("southAlign", int(a)); }
    void SetSouthTextWidgetText(const char* text) override { Add("southText", text); }

    // Compared as a whole list, so a missing call, an extra one or a changed order fails a row.
    QStringList mCalls;

private:
    void Add(const char* what, int value) { mCalls << QStringLiteral("%1 %2").arg(what).arg(value); }
    // The quotes keep an empty text visible in the list, as in mid2 "". Both arguments are filled
    // in by one arg() call, so a percent sign in the text isn't taken for a placeholder. The text
    // is copied, which leaves the entry independent of the caller's buffer.
    void Add(const char* what, const char* text)
    {
        mCalls << QStringLiteral("%1 \"%2\"").arg(what, QString::fromUtf8(text));
    }
};

// A parameter message from the unit side as the syscall thread delivers it.
cTBNetMessage ScreenMessage(const cNetObject& screen, UWORD method, const QByteArray& payload)
{
    cTBNetMessage message(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        message.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = screen.GetHandle();
    message.mSource = 1;
    message.mMethod = method;
    return message;
}

// Calls the net object's entry point directly on the calling thread, holding the syscall poll
// lock, so no runtime is needed. On return the message is decoded, but the QML driver's properties
// have yet to change: a test must run the event loop before it reads them.
void Deliver(cNetObject& screen, UWORD method, const QByteArray& payload)
{
    cTBNetMessage message = ScreenMessage(screen, method, payload);
    cSyscallPollLocker lock;
    screen.EntrypointMessage(message);
}

// The extra byte is the terminating NUL, so "Mute" gives five bytes with it and four without. The
// length comes from strlen, so a payload with a NUL in its middle has to be built with Bytes
// instead.
QByteArray Text(const char* text, bool withNul = true)
{
    return withNul ? QByteArray(text, int(strlen(text)) + 1) : QByteArray(text);
}

// Called by each test that loads a page, and once per row of the table driven one; the flag keeps
// the registration to a single run.
void InitResources()
{
    static bool done = false;
    if (!done) {
        done = true;
        ::qInitResources_main();
    }
}

// The scene as the renderer draws it.
QImage GrabScene(QQuickWindow& window)
{
    // The grab is asynchronous: the picture exists once ready has been emitted, which takes a
    // running event loop. A null image stands for both a grab that couldn't start and one that
    // didn't finish in 60 seconds, so callers have to check for it.
    QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage();
    if (!grab)
        return QImage();
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
    QDeadlineTimer deadline(60000);
    // Each pass is limited to 50 ms, so a steady flow of events can't keep the deadline from being
    // looked at.
    while (!ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ready ? grab->image() : QImage();
}

// Sum of the differences of the three channels, from 0 for equal colours to 765 between black and
// white. Alpha is left out. Black against (237, 28, 36) gives 237 + 28 + 36 = 301.
int ColourDistance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The first and last column, within [left, right), holding a pixel of the
// text's colour (nearer to it than to the ground) in rows [top, bottom);
// (-1, -1) without one.
QPair<int, int> InkColumns(const QImage& image, int left, int right, int top, int bottom, QColor text, QColor ground)
{
    // Stays at (-1, -1) when no column holds ink, which the caller tests through the first value.
    // The loops clamp the given range to the image, so a range reaching outside it is allowed.
    QPair<int, int> ink(-1, -1);
    for (int x = qMax(0, left); x < qMin(right, image.width()); ++x) {
        for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y) {
            const QRgb pixel = image.pixel(x, y);
            // Splits the smoothed edges of letters halfway. For white on (31, 31, 31), a grey of
            // 143 is 336 from both and counts as ground, while 144 is 333 from white and 339 from
            // the ground and counts as ink.
            if (ColourDistance(pixel, text.rgb()) < ColourDistance(pixel, ground.rgb())) {
                if (ink.first < 0)
                    ink.first = x;
                // Columns are visited from left to right, so the last one written here is the
                // rightmost. One pixel is enough for a column, hence the break.
                ink.second = x;
                break;
            }
        }
    }
    return ink;
}

} // namespace

class tst_LCDScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void decoding_data();
    void decoding();
    void startValues();
    void northButtonInOrderOnTheGuiThread();
    void values_data();
    void values();
    void unknownButtonImage();
    void southBarTypeChangesOnlyTheType();
    void driverUnderLoad();
    void page();
    void unitTextsShowWhole_data();
    void unitTextsShowWhole();
    void cleanupTestCase();

private:
    // One recorder serves the whole run. The page tests clear it as they start, so the warnings
    // they check at the end are their own.
    cWarningRecorder mWarnings{cWarningRecorder::ALL_WARNINGS};
};

void tst_LCDScreen::initTestCase()
{
    // The application's font, as the start-up sets it, before any page is
    // made.
    cFontManager::SetApplicationFont();
    mWarnings.Install();
}

void tst_LCDScreen::cleanupTestCase()
{
    mWarnings.Uninstall();
}

// Each row gives a parameter, its raw payload, the exact calls the driver must see and a text the
// log must contain. An empty trace means that nothing may be logged, except for the last row,
// where decoding() leaves the log unchecked.
void tst_LCDScreen::decoding_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("trace");

    // Expected wherever a payload is too short for its type. Such a message is dropped whole: the
    // rows using this expect no call at all, not even the one for the widget type.
    const QString shortTrace = QStringLiteral("dropped");
    // A button payload is type, off image, on image, state and then the text. The calls follow
    // that order, with the text last.
    QTest::newRow("north button") << 0x1002 << Bytes({1, 1, 2, 1}) + Text("ABCD")
                                  << QStringList{"northType 1", "northImages 1 2", "northState 1",
                                                 "northButtonText \"ABCD\""}
                                  << QString();
    QTest::newRow("north text") << 0x1002 << Bytes({0}) + Text("Input 1")
                                << QStringList{"northType 0", "northText \"Input 1\""} << QString();
    // A text may end with the payload instead of a NUL; decoding has to stop at the payload's
    // length.
    QTest::newRow("north text without its NUL") << 0x1002 << Bytes({0}) + Text("Mute", false)
                                                << QStringList{"northType 0", "northText \"Mute\""} << QString();
    // An unknown type is still passed on to the driver, with a trace; the bytes after it are
    // ignored.
    QTest::newRow("north unknown type") << 0x1002 << Bytes({7, 1, 2}) << QStringList{"northType 7"}
                                        << QStringLiteral("Unknown North widget type");
    QTest::newRow("north button without text") << 0x1002 << Bytes({1, 1, 2, 1}) << QStringList{} << shortTrace;
    // A lone type byte lacks its text and is dropped. The single zero byte of "middle 2 empty
    // text" below is different: there it is the NUL of an empty text, which is valid and clears
    // the line.
    QTest::newRow("north text without text") << 0x1002 << Bytes({0}) << QStringList{} << shortTrace;
    QTest::newRow("north empty") << 0x1002 << QByteArray() << QStringList{} << shortTrace;
    QTest::newRow("border") << 0x1000 << Bytes({9}) << QStringList{"border 9"} << QString();
    QTest::newRow("border empty") << 0x1000 << QByteArray() << QStringList{} << shortTrace;
    QTest::newRow("mix send") << 0x1001 << Bytes({6}) << QStringList{"mixSend 6"} << QString();
    // Any value but zero counts as on, so 5 arrives as 1, but a value other than 0 and 1 is also
    // logged.
    QTest::newRow("north state any non-zero") << 0x1003 << Bytes({5}) << QStringList{"northState 1"}
                                              << QStringLiteral("Bad conversion to boolean");
    QTest::newRow("middle 1 whole") << 0x1004 << Text("ABCDEFGHIJKLMNO")
                                    << QStringList{"mid1 \"ABCDEFGHIJKLMNO\""} << QString();
    QTest::newRow("middle 1 stops at the NUL") << 0x1004 << Bytes({'A', 0, 'B', 'C'}) << QStringList{"mid1 \"A\""}
                                               << QString();
    QTest::newRow("middle 2 without its NUL") << 0x1005 << Text("-10.0dB", false)
                                              << QStringList{"mid2 \"-10.0dB\""} << QString();
    QTest::newRow("middle 2 empty text") << 0x1005 << Bytes({0}) << QStringList{"mid2 \"\""} << QString();
    QTest::newRow("middle 1 empty payload") << 0x1004 << QByteArray() << QStringList{} << shortTrace;
    QTest::newRow("east type") << 0x1006 << Bytes({3}) << QStringList{"eastType 3"} << QString();
    QTest::newRow("east fader") << 0x1007 << Bytes({255}) << QStringList{"fader 255"} << QString();
    // The meter takes the first byte; the surplus 9 is ignored without a trace.
    QTest::newRow("east meter") << 0x1008 << Bytes({128, 9}) << QStringList{"meter 128"} << QString();
    // South texts carry an alignment byte between the type and the text, which north texts don't
    // have.
    QTest::newRow("south text") << 0x1009 << Bytes({0, 1}) + Text("Left")
                                << QStringList{"southType 0", "southAlign 1", "southText \"Left\""} << QString();
    QTest::newRow("south text without text") << 0x1009 << Bytes({0, 1}) << QStringList{} << shortTrace;
    QTest::newRow("south button") << 0x1009 << Bytes({1, 0, 4, 0}) + Text("On")
                                  << QStringList{"southType 1", "southImages 0 4", "southState 0",
                                                 "southButtonText \"On\""}
                                  << QString();
    QTest::newRow("south button short") << 0x1009 << Bytes({1, 0, 4}) << QStringList{} << shortTrace;
    // The two bars consist of the type alone; their values come in parameters of their own, 0x100B
    // for gain and 0x100C for pan.
    QTest::newRow("south gain bar") << 0x1009 << Bytes({2}) << QStringList{"southType 2"} << QString();
    QTest::newRow("south pan bar") << 0x1009 << Bytes({3}) << QStringList{"southType 3"} << QString();
    QTest::newRow("south unknown type") << 0x1009 << Bytes({4}) << QStringList{"southType 4"}
                                        << QStringLiteral("Unknown South widget type");
    QTest::newRow("south state") << 0x100A << Bytes({1}) << QStringList{"southState 1"} << QString();
    QTest::newRow("gain") << 0x100B << Bytes({255}) << QStringList{"gain 255"} << QString();
    QTest::newRow("pan negative") << 0x100C << Bytes({0x80}) << QStringList{"pan -128"} << QString();
    QTest::newRow("pan empty") << 0x100C << QByteArray() << QStringList{} << shortTrace;
    // The 13 parameters run from 0x1000 to 0x100C, so this is the first number past them. It must
    // reach no setter.
    QTest::newRow("not a screen parameter") << 0x100D << Bytes({1}) << QStringList{} << QString();
}

void tst_LCDScreen::decoding()
{
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, calls);
    QFETCH(QString, trace);

    // Made before the driver, so it also catches what is logged while the driver and its net
    // object are set up; the rows without a trace need that to be nothing as well.
    cRecordingLogger logger;
    cRegistryScope scope;
    cRecordingScreenDriver driver("Sim 0 LCD Screen 01");
    QVERIFY(driver.NetObject());
    QCOMPARE(driver.NetObject()->GetNumberOfParameters(), UWORD(13));
    // The exact payload only: a heap copy of that size, so a read past it
    // shows under ASan.
    Deliver(*driver.NetObject(), UWORD(method), payload);
    QCOMPARE(driver.mCalls, calls);
    // An expected trace must be present, though others may stand beside it. Without one the log
    // has to be empty.
    if (!trace.isEmpty())
        QVERIFY2(logger.Contains(trace.toStdString()), qPrintable(trace));
    else if (method != 0x100D)
        QCOMPARE(logger.Records().size(), size_t(0));
}

// Reads a new driver before any message has reached it: these are the values a page shows until
// the unit has sent its own.
void tst_LCDScreen::startValues()
{
    cRegistryScope scope;
    cQtSignalSlotLCDScreenDriver driver("Sim 0 LCD Screen 01");
    const QColor off(30, 30, 30);
    // The start colour differs by one step per channel from the default screen colour checked
    // below, (30, 30, 30) against (31, 31, 31), so the two can't be mixed up unnoticed.
    for (const char* colour : {"borderColour", "mixSendColour", "northButtonWidgetOffColour",
                               "northButtonWidgetOnColour", "southButtonWidgetOffColour", "southButtonWidgetOnColour"})
        QCOMPARE(driver.property(colour).value<QColor>(), off);
    // The text colour stays invalid until a border message sets it; the "text colour" row of
    // values_data() shows that it comes with parameter 0x1000.
    QVERIFY(!driver.textColour().isValid());
    QCOMPARE(driver.getLCDDefaultColour(), QColor(31, 31, 31));
    QCOMPARE(driver.northText(), QString());
    QCOMPARE(driver.southPanWidgetValue(), 0.0);
    // The tests own the driver, on the stack or through a unique_ptr. A parent would delete it a
    // second time.
    QVERIFY(driver.parent() == nullptr);
}

// One north button message changes five properties. They must change later, on the event loop, and
// in the order type, colours, state and text.
void tst_LCDScreen::northButtonInOrderOnTheGuiThread()
{
    cRegistryScope scope;
    cQtSignalSlotLCDScreenDriver driver("Sim 0 LCD Screen 01");
    // The order in which the north signals are emitted.
    struct sOrder {
        QString mName;
        int mAt;
    };
    QVector<sOrder> order;
    int counter = 0;
    // A generic lambda, since the signals differ in type. The slot takes no arguments, which Qt
    // allows for a signal with any. The driver is the context object, so the connections end with
    // it.
    auto watch = [&](auto signal, const char* name) {
        connect(&driver, signal, &driver, [&order, &counter, name] { order.append({QString::fromLatin1(name), counter++}); });
    };
    using D = cQtSignalSlotLCDScreenDriver;
    watch(&D::NorthWidgetTypeChanged, "NorthWidgetTypeChanged");
    watch(&D::NorthButtonWidgetOffColourChanged, "NorthButtonWidgetOffColourChanged");
    watch(&D::NorthButtonWidgetOnColourChanged, "NorthButtonWidgetOnColourChanged");
    watch(&D::NorthButtonWidgetStateChanged, "NorthButtonWidgetStateChanged");
    watch(&D::NorthTextChanged, "NorthTextChanged");

    // Delivered from the GUI thread itself, and still the values must go through the queue rather
    // than be stored at once.
    Deliver(*driver.NetObject(), 0x1002, Bytes({1, 1, 2, 1}) + Text("ABCD"));
    // Handed over, not yet stored: the properties change on the GUI thread's
    // event loop only.
    QCOMPARE(driver.northWidgetType(), 0);
    QVERIFY(order.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 5, 60000);
    QStringList names;
    for (const sOrder& o : order)
        names << o.mName;
    QCOMPARE(names, (QStringList{"NorthWidgetTypeChanged", "NorthButtonWidgetOffColourChanged",
                                 "NorthButtonWidgetOnColourChanged", "NorthButtonWidgetStateChanged",
                                 "NorthTextChanged"}));
    QCOMPARE(driver.northWidgetType(), 1);
    // Image 1 is the red and image 2 the green; the message names them as off and on.
    QCOMPARE(driver.northButtonWidgetOffColour(), QColor(237, 28, 36));
    QCOMPARE(driver.northButtonWidgetOnColour(), QColor(140, 197, 64));
    QCOMPARE(driver.northButtonWidgetState(), true);
    QCOMPARE(driver.northText(), QStringLiteral("ABCD"));
}

// The type held by the expected variant matters: values() compares doubles with a tolerance and
// everything else exactly.
void tst_LCDScreen::values_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    // As many characters as the unit's screen manager holds: 11, and 10 on
    // the second middle line (a switch recalling "Morning Lecture" sends
    // "Morning Lec").
    QTest::newRow("middle 1 keeps 11") << 0x1004 << Text("ABCDEFGHIJKL") << "midAreaText1"
                                       << QVariant(QStringLiteral("ABCDEFGHIJK"));
    QTest::newRow("middle 2 keeps 10") << 0x1005 << Text("ABCDEFGHIJKL") << "midAreaText2"
                                       << QVariant(QStringLiteral("ABCDEFGHIJ"));
    QTest::newRow("north text keeps 11") << 0x1002 << Bytes({0}) + Text("ABCDEFGHIJKL") << "northText"
                                         << QVariant(QStringLiteral("ABCDEFGHIJK"));
    // "Morning Lecture" has 15 characters, of which 11 remain. Button labels and plain texts share
    // the northText property, so both are cut alike.
    QTest::newRow("north button text keeps 11") << 0x1002 << Bytes({1, 0, 2, 0}) + Text("Morning Lecture")
                                                << "northText" << QVariant(QStringLiteral("Morning Lec"));
    QTest::newRow("south button text keeps 11") << 0x1009 << Bytes({1, 0, 2, 0}) + Text("ABCDEFGHIJKL")
                                                << "southText" << QVariant(QStringLiteral("ABCDEFGHIJK"));
    // Twelve letters of two bytes each, of which eleven must remain, 22 bytes. A limit counted in
    // bytes would stop inside the sixth letter.
    QTest::newRow("characters, not bytes") << 0x1004 << Text("\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"
                                                             "\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xAF")
                                           << "midAreaText1"
                                           << QVariant(QString::fromUtf8("\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6"
                                                                         "\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xAA"
                                                                         "\xC3\xAB"));
    // Pan is scaled by side so that both ends reach full travel: negative values are divided by
    // 128, positive ones by 127. So -128 gives -1.0 and 127 gives 1.0, while 64 gives about 0.504
    // and -64 exactly -0.5.
    QTest::newRow("pan -128") << 0x100C << Bytes({0x80}) << "southPanWidgetValue" << QVariant(-1.0);
    QTest::newRow("pan 64") << 0x100C << Bytes({64}) << "southPanWidgetValue" << QVariant(64.0 / 127.0);
    QTest::newRow("pan 127") << 0x100C << Bytes({127}) << "southPanWidgetValue" << QVariant(1.0);
    // 0xC0 is 192 unsigned, and 192 - 256 = -64 as a signed byte.
    QTest::newRow("pan -64") << 0x100C << Bytes({0xC0}) << "southPanWidgetValue" << QVariant(-0.5);
    QTest::newRow("gain 255") << 0x100B << Bytes({255}) << "southGainWidgetValue" << QVariant(1.0);
    // Fader, meter and gain are unsigned and divided by 255: 51 / 255 = 0.2 and 102 / 255 = 0.4.
    QTest::newRow("fader 51") << 0x1007 << Bytes({51}) << "eastFaderWidgetValue" << QVariant(0.2);
    QTest::newRow("meter 102") << 0x1008 << Bytes({102}) << "eastMeterWidgetValue" << QVariant(0.4);
    QTest::newRow("backlight 9") << 0x1000 << Bytes({9}) << "borderColour" << QVariant(QColor(30, 30, 30));
    QTest::newRow("backlight 1") << 0x1000 << Bytes({1}) << "borderColour" << QVariant(QColor(255, 69, 74));
    QTest::newRow("backlight 5") << 0x1000 << Bytes({5}) << "borderColour" << QVariant(QColor(200, 80, 200));
    // The text colour has no parameter of its own; it follows the backlight of the border message.
    QTest::newRow("text colour") << 0x1000 << Bytes({3}) << "textColour" << QVariant(QColor(255, 255, 255));
    QTest::newRow("mix send 6") << 0x1001 << Bytes({6}) << "mixSendColour" << QVariant(QColor(78, 205, 196));
    QTest::newRow("east type") << 0x1006 << Bytes({3}) << "eastWidgetType" << QVariant(3);
    QTest::newRow("south alignment") << 0x1009 << Bytes({0, 2}) + Text("R") << "southTextAlignment" << QVariant(2);
    // The images are the second and third bytes, off before on: 3 gives the yellow here and 4 the
    // blue in the next row.
    QTest::newRow("south off image") << 0x1009 << Bytes({1, 3, 4, 1}) + Text("B") << "southButtonWidgetOffColour"
                                     << QVariant(QColor(255, 242, 0));
    QTest::newRow("south on image") << 0x1009 << Bytes({1, 0, 4, 1}) + Text("B") << "southButtonWidgetOnColour"
                                    << QVariant(QColor(0, 174, 239));
    QTest::newRow("grey image") << 0x1002 << Bytes({1, 0, 0, 1}) + Text("B") << "northButtonWidgetOffColour"
                                << QVariant(QColor(130, 130, 130));
    QTest::newRow("south state") << 0x100A << Bytes({1}) << "southButtonWidgetState" << QVariant(true);
}

void tst_LCDScreen::values()
{
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    cRegistryScope scope;
    cQtSignalSlotLCDScreenDriver driver("Sim 0 LCD Screen 01");
    // A value before it, so that a change is seen even where the expected
    // value is a start value.
    Deliver(*driver.NetObject(), 0x1007, Bytes({1}));
    QTRY_COMPARE_WITH_TIMEOUT(driver.eastFaderWidgetValue(), 1.0 / 255.0, 60000);
    Deliver(*driver.NetObject(), UWORD(method), payload);
    // The property is looked up by name, as a QML binding would see it, so the row also checks
    // that it is exposed under that name.
    const QByteArray name = property.toLatin1();
    // The tolerance of qFuzzyCompare is relative and useless against zero; no row with a double
    // expects 0.0, and a new one must not either.
    if (expected.type() == QVariant::Double)
        QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(driver.property(name).toDouble(), expected.toDouble()), 60000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(driver.property(name), expected, 60000);
}

// Images 0 to 4 have colours of their own, so 5 is the first unknown one. It falls back to a light
// grey with a trace, and the valid on image of the same message still gets its colour.
void tst_LCDScreen::unknownButtonImage()
{
    cRecordingLogger logger;
    cRegistryScope scope;
    cQtSignalSlotLCDScreenDriver driver("Sim 0 LCD Screen 01");
    QCOMPARE(driver.ButtonImageTypeToQColor(eLCDButtonImages(5)), QColor(225, 225, 225));
    QVERIFY(logger.Contains("Unknown eLCDButtonImages type"));
    Deliver(*driver.NetObject(), 0x1002, Bytes({1, 5, 2, 0}) + Text("X"));
    QTRY_COMPARE_WITH_TIMEOUT(driver.northButtonWidgetOffColour(), QColor(225, 225, 225), 60000);
    QCOMPARE(driver.northButtonWidgetOnColour(), QColor(140, 197, 64));
}

// A gain or pan bar message carries no text, alignment or value. Switching to it must leave those
// as they were and notify for the type alone.
void tst_LCDScreen::southBarTypeChangesOnlyTheType()
{
    cRegistryScope scope;
    cQtSignalSlotLCDScreenDriver driver("Sim 0 LCD Screen 01");
    Deliver(*driver.NetObject(), 0x1009, Bytes({0, 1}) + Text("Kept"));
    Deliver(*driver.NetObject(), 0x100B, Bytes({51}));
    // The gain was sent last, so once it has arrived the text has too. The spies are made after
    // this wait and don't count those earlier changes.
    QTRY_COMPARE_WITH_TIMEOUT(driver.southGainWidgetValue(), 0.2, 60000);
    int others = 0;
    const QMetaObject* meta = driver.metaObject();
    QSignalSpy type(&driver, &cQtSignalSlotLCDScreenDriver::SouthWidgetTypeChanged);
    // A QSignalSpy can't be copied, hence the pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Starting at methodOffset() leaves out the methods inherited from the base classes, so the
    // spies watch signals the driver class declares itself.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Every property notification but the type's.
        if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Changed")
            && method.name() != "SouthWidgetTypeChanged")
            spies.push_back(std::make_unique<QSignalSpy>(&driver, method));
    }
    Deliver(*driver.NetObject(), 0x1009, Bytes({2}));
    QTRY_COMPARE_WITH_TIMEOUT(type.count(), 1, 60000);
    // Gives a stray notification that comes after the type's the chance to arrive before the spies
    // are counted.
    QCoreApplication::processEvents();
    for (const auto& spy : spies)
        others += spy->count();
    QCOMPARE(others, 0);
    QCOMPARE(driver.southWidgetType(), 2);
    QCOMPARE(driver.southText(), QStringLiteral("Kept"));
    QCOMPARE(driver.southGainWidgetValue(), 0.2);
}

void tst_LCDScreen::driverUnderLoad()
{
    // The syscall thread decodes a stream of screen messages while the GUI
    // thread reads the properties; then the GUI thread deletes the driver
    // while messages to it are still being delivered.
    cRecordingLogger logger;
    cRuntimeScope runtime;
    runtime.Start(false);
    auto driver = std::make_unique<cQtSignalSlotLCDScreenDriver>("Sim 0 LCD Screen 01");
    // Kept as a plain number because the sender goes on posting to it after the driver is deleted;
    // going through the driver for it then would use freed memory.
    const UWORD handle = driver->NetObject()->GetHandle();
    // Sanitizers slow the run down, so such builds do a fifth of the rounds.
    constexpr int ROUNDS = SANITIZED_BUILD ? 2000 : 10000;
    std::atomic<int> sent{0};
    std::atomic<bool> stop{false};
    // Sends by handle through the syscall layer, unlike Deliver(), which calls the net object on
    // the spot. The decoding then happens on another thread than the one reading the properties.
    auto post = [handle](UWORD method, const QByteArray& payload) {
        cTBNetMessage message(UWORD(payload.size()));
        for (int i = 0; i < payload.size(); ++i)
            message.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
        message.mConnectionId = LOCAL_CONNECTION;
        message.mDestination = handle;
        message.mSource = handle;
        message.mMethod = method;
        SyscallSendMessage(message);
    };
    // Each round posts four messages that between them cover a number, a text and a button with
    // images. The counters run through every byte value and the images 0 to 4. The stop flag is
    // looked at once per round, so a round that has begun is posted in full.
    auto stream = [&] {
        for (int i = 0; i < ROUNDS && !stop.load(); ++i) {
            post(0x1007, Bytes({i % 256}));
            post(0x1004, Text(QByteArray::number(i).constData()));
            post(0x1009, Bytes({1, i % 5, (i + 1) % 5, i % 2}) + Text("Mute"));
            post(0x100C, Bytes({i % 256}));
            // Counts finished rounds, not messages; both waits of the GUI thread go by it.
            sent.fetch_add(1);
        }
    };
    std::thread sender(stream);
    int reads = 0;
    // Runs the event loop and reads in turn, so values are stored and read while the sender is
    // busy. The sum makes use of what was read: the fader test adds one per pass, so it ends above
    // zero if the loop ran at all.
    while (sent.load() < ROUNDS) {
        QCoreApplication::processEvents();
        reads += driver->midAreaText1().size() + int(driver->eastFaderWidgetValue() >= 0.0) +
                 int(driver->southButtonWidgetOnColour().isValid());
    }
    // With the sender finished, the two messages below are the last ones posted. "Last" is a text
    // the stream doesn't send, so seeing it shows that the stream's values have been worked
    // through.
    sender.join();
    QVERIFY(reads > 0);
    post(0x1004, Text("Last"));
    post(0x1007, Bytes({255}));
    QTRY_COMPARE_WITH_TIMEOUT(driver->midAreaText1(), QStringLiteral("Last"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(driver->eastFaderWidgetValue(), 1.0, 60000);

    // Deleted mid-stream: what was already handed over is dropped with it,
    // what arrives after finds no object.
    sent.store(0);
    std::thread late(stream);
    // Waits until more than a tenth of the rounds are posted, so the deletion falls into a running
    // stream.
    QTRY_VERIFY_WITH_TIMEOUT(sent.load() > ROUNDS / 10, 60000);
    driver.reset();
    QCoreApplication::processEvents();
    // Stopped and joined before the runtime goes, as the sender still posts through it, and before
    // this function returns, as the stream uses its locals by reference.
    stop.store(true);
    late.join();
    QCoreApplication::processEvents();
    runtime.Stop();
}

void tst_LCDScreen::page()
{
    InitResources();
    mWarnings.Clear();
    cRegistryScope scope;
    // Held by pointer, as it has to be deleted before the page is, further down.
    auto driver = std::make_unique<cQtSignalSlotLCDScreenDriver>("Sim 0 LCD Screen 01");
    cNetObject& screen = *driver->NetObject();
    Deliver(screen, 0x1000, Bytes({1}));
    Deliver(screen, 0x1002, Bytes({1, 0, 1, 1}) + Text("Mute"));
    Deliver(screen, 0x1004, Text("<b>x</b>"));
    Deliver(screen, 0x1005, Text("-10.0dB"));
    Deliver(screen, 0x1006, Bytes({3}));
    Deliver(screen, 0x1007, Bytes({200}));
    Deliver(screen, 0x1008, Bytes({128}));
    Deliver(screen, 0x1009, Bytes({3}));
    Deliver(screen, 0x100C, Bytes({0xC0}));
    // The pan was sent last and the values arrive in order, so this one wait covers all the
    // messages above.
    QTRY_COMPARE_WITH_TIMEOUT(driver->southPanWidgetValue(), -0.5, 60000);

    QQmlEngine engine;
    QQuickWindow window;
    // Room for two screens side by side: the one with a driver at x 0 and the one without at x 80.
    window.resize(160, 80);
    window.setColor(Qt::black);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/LCDScreen.qml")));
    QCOMPARE(component.status(), QQmlComponent::Ready);
    // Creation is split in two so that the driver is set before the component completes; the
    // second screen is made in one go and keeps no driver.
    std::unique_ptr<QObject> withDriver(component.beginCreate(engine.rootContext()));
    QVERIFY2(withDriver, qPrintable(component.errorString()));
    withDriver->setProperty("driver", QVariant::fromValue<QObject*>(driver.get()));
    component.completeCreate();
    std::unique_ptr<QObject> without(component.create(engine.rootContext()));
    auto* item = qobject_cast<QQuickItem*>(withDriver.get());
    auto* blank = qobject_cast<QQuickItem*>(without.get());
    QVERIFY(item && blank);
    item->setParentItem(window.contentItem());
    blank->setParentItem(window.contentItem());
    blank->setX(80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto child = [item](const char* name) { return item->findChild<QQuickItem*>(name); };
    QVERIFY(child("northButtonWidget")->isVisible());
    QVERIFY(!child("northTextWidget")->isVisible());
    // The state is 1, so the button shows its on image, 1, which is the red.
    QCOMPARE(child("northButtonWidget")->property("color").value<QColor>(), QColor(237, 28, 36));
    QCOMPARE(child("midAreaText2")->property("text").toString(), QStringLiteral("-10.0dB"));
    // The unit's text is shown as it came: as plain text the markup takes
    // more room than the single letter it would render as rich text.
    QQuickItem* markup = child("midAreaText1");
    QCOMPARE(markup->property("text").toString(), QStringLiteral("<b>x</b>"));
    QVERIFY(markup->property("implicitWidth").toReal() > markup->property("font").value<QFont>().pixelSize());
    QVERIFY(child("eastFader")->isVisible() && child("eastMeter")->isVisible());
    QVERIFY(child("southPanWidget")->isVisible());
    QVERIFY(!child("southGainWidget")->isVisible() && !child("southTextWidget")->isVisible());

    // A label wider than its widget is drawn smaller, whole, rather than
    // cut at both ends.
    Deliver(screen, 0x1002, Bytes({1, 0, 1, 1}) + Text("Paging Mix"));
    // The label is found inside the button, since the south button has one of the same name.
    QQuickItem* buttonText = child("northButtonWidget")->findChild<QQuickItem*>("lcdButtonText");
    // The new text has to be there before the width is measured: the old "Mute" would fit and pass
    // the check below too early.
    QTRY_COMPARE_WITH_TIMEOUT(buttonText->property("text").toString(), QStringLiteral("Paging Mix"), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(buttonText->property("paintedWidth").toReal() <= buttonText->width(),
                              qPrintable(QString::number(buttonText->property("paintedWidth").toReal())), 60000);
    Deliver(screen, 0x1009, Bytes({0, 0}) + Text("Main Level"));
    QTRY_VERIFY_WITH_TIMEOUT(child("southTextWidget")->isVisible(), 60000);
    QQuickItem* southText = child("southTextWidget")->findChild<QQuickItem*>("lcdText");
    QTRY_COMPARE_WITH_TIMEOUT(southText->property("text").toString(), QStringLiteral("Main Level"), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(southText->property("paintedWidth").toReal() <= southText->width(),
                              qPrintable(QString::number(southText->property("paintedWidth").toReal())), 60000);
    // Puts the pan bar and the short label back, as the steps and the picture below count on them.
    Deliver(screen, 0x1009, Bytes({3}));
    QTRY_VERIFY_WITH_TIMEOUT(child("southPanWidget")->isVisible(), 60000);
    Deliver(screen, 0x1002, Bytes({1, 0, 1, 1}) + Text("Mute"));

    // The button follows its state; the south area follows its type.
    Deliver(screen, 0x1003, Bytes({0}));
    // State 0 brings up the off image the last button message named, 0, which is the grey; no new
    // image is sent.
    QTRY_COMPARE_WITH_TIMEOUT(child("northButtonWidget")->property("color").value<QColor>(), QColor(130, 130, 130),
                              60000);
    Deliver(screen, 0x1009, Bytes({0, 2}) + Text("Right"));
    QTRY_VERIFY_WITH_TIMEOUT(child("southTextWidget")->isVisible(), 60000);
    QCOMPARE(child("southTextWidget")->property("alignment").toInt(), 2);
    QVERIFY(!child("southPanWidget")->isVisible());
    Deliver(screen, 0x1009, Bytes({3}));
    QTRY_VERIFY_WITH_TIMEOUT(child("southPanWidget")->isVisible(), 60000);

    // The scene as the renderer draws it.
    QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage();
    QVERIFY(grab);
    bool ready = false;
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [&ready] { ready = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 60000);
    const QImage image = grab->image();
    QVERIFY(!image.isNull());
    // The picture goes to the directory named by the environment, or to the current one without
    // it. Failing to write it fails the test.
    const QByteArray out = qgetenv("ZRM_TEST_OUTPUT_DIR");
    const QDir dir(out.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(out));
    QVERIFY(image.save(dir.filePath(QStringLiteral("LCDScreen.png"))));
    // The border in the red backlight; the screen without a driver black.
    QCOMPARE(QColor(image.pixel(1, 30)), QColor(255, 69, 74));
    QCOMPARE(QColor(image.pixel(80 + 30, 30)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(45, 20)), QColor(31, 31, 31));

    // The driver goes first, as the simulator deletes it with the page still
    // up: the page falls back to black without a warning.
    driver.reset();
    // The page reacts to the deletion through its bindings, so the border is waited for. After
    // that the background has to be black, as on the screen that had no driver from the start.
    QTRY_VERIFY_WITH_TIMEOUT(!child("lcdBorder")->isVisible(), 60000);
    QCOMPARE(item->property("color").value<QColor>(), QColor(Qt::black));
    QVERIFY2(mWarnings.Texts().isEmpty(), qPrintable(mWarnings.Texts().join('\n')));
}

// Each row sends one text to one widget at one screen size. The shown text equals the sent one,
// since nothing here is longer than the driver keeps.
void tst_LCDScreen::unitTextsShowWhole_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("size");

    // The longest texts the unit sends: 11 characters (10 on the second
    // middle line), in a name and in its widest letters, on the simulator's
    // 60-pixel screen and on one twice its size.
    const QByteArray morning = Text("Morning Lec");
    const QByteArray wide = Text("WWWWWWWWWWW");
    // The rows are made once per size, with the size in front of the tag, which keeps the tags and
    // the picture names made from them distinct.
    for (int size : {60, 120}) {
        const QByteArray tag = QByteArray::number(size) + " ";
        QTest::newRow(tag + "north button") << 0x1002 << Bytes({1, 0, 1, 1}) + morning << "northButtonWidget"
                                            << "Morning Lec" << size;
        QTest::newRow(tag + "north button, wide") << 0x1002 << Bytes({1, 0, 1, 1}) + wide << "northButtonWidget"
                                                  << "WWWWWWWWWWW" << size;
        QTest::newRow(tag + "south button") << 0x1009 << Bytes({1, 0, 1, 1}) + morning << "southButtonWidget"
                                            << "Morning Lec" << size;
        QTest::newRow(tag + "north text, wide") << 0x1002 << Bytes({0}) + wide << "northTextWidget"
                                                << "WWWWWWWWWWW" << size;
        QTest::newRow(tag + "south text") << 0x1009 << Bytes({0, 1}) + morning << "southTextWidget"
                                          << "Morning Lec" << size;
        QTest::newRow(tag + "south text, wide") << 0x1009 << Bytes({0, 0}) + wide << "southTextWidget"
                                                << "WWWWWWWWWWW" << size;
        QTest::newRow(tag + "middle 1, wide") << 0x1004 << wide << "midAreaText1" << "WWWWWWWWWWW" << size;
        // The second middle line holds ten characters, so it gets its own shorter texts in place
        // of the shared ones.
        QTest::newRow(tag + "middle 2") << 0x1005 << Text("Morning Le") << "midAreaText2" << "Morning Le" << size;
        QTest::newRow(tag + "middle 2, wide") << 0x1005 << Text("WWWWWWWWWW") << "midAreaText2" << "WWWWWWWWWW"
                                              << size;
    }
}

void tst_LCDScreen::unitTextsShowWhole()
{
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    QFETCH(int, size);

    InitResources();
    mWarnings.Clear();
    cRegistryScope scope;
    auto driver = std::make_unique<cQtSignalSlotLCDScreenDriver>("Sim 0 LCD Screen 01");
    cNetObject& screen = *driver->NetObject();
    Deliver(screen, 0x1000, Bytes({2}));
    // Both middle lines are filled first, so the text under test is laid out beside neighbours; a
    // row for a middle line then replaces its own.
    Deliver(screen, 0x1004, Text("Lecture"));
    Deliver(screen, 0x1005, Text("-10.0dB"));
    Deliver(screen, UWORD(method), payload);
    // The east bars show, as they do on an input's strip; the values reach
    // the driver in order, so with them everything before.
    Deliver(screen, 0x1006, Bytes({3}));
    QTRY_COMPARE_WITH_TIMEOUT(driver->eastWidgetType(), 3, 60000);

    QQmlEngine engine;
    QQuickWindow window;
    // Leaves a margin of 10 pixels on each side, so a 60-pixel screen sits at 10 to 70 in a window
    // of 80. The ink search below uses the same 10.
    window.resize(size + 20, size + 20);
    window.setColor(Qt::black);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/LCDScreen.qml")));
    std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
    QVERIFY2(object, qPrintable(component.errorString()));
    object->setProperty("driver", QVariant::fromValue<QObject*>(driver.get()));
    component.completeCreate();
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QVERIFY(item);
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(10, 10));
    item->setSize(QSizeF(size, size));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* place = item->findChild<QQuickItem*>(widget);
    QVERIFY(place);
    QVERIFY(place->isVisible());
    // A middle line is itself the text item. The other widgets hold theirs in a child, named
    // differently in buttons and in plain texts.
    QQuickItem* text = place->inherits("QQuickText") ? place
                       : place->findChild<QQuickItem*>(widget.endsWith("ButtonWidget") ? "lcdButtonText" : "lcdText");
    QVERIFY(text);
    // Every character the unit sent.
    QCOMPARE(text->property("text").toString(), shown);
    // Laid out within its place, whatever size that took.
    const qreal laidOut = text->property("contentWidth").toReal();
    QVERIFY2(laidOut <= text->width(), qPrintable(QStringLiteral("%1 wide in %2").arg(laidOut).arg(text->width())));

    // And drawn so: the ink lies inside the text's place (for a button,
    // inside its border), where a clip cannot cut it, and inside the
    // screen's border, clear of the east bars.
    const QImage image = GrabScene(window);
    QVERIFY(!image.isNull());
    const bool button = widget.endsWith("ButtonWidget");
    // Both rectangles are turned into scene coordinates, which are those of the grabbed picture.
    const QRectF area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const QRectF outer = place->mapRectToScene(QRectF(0, 0, place->width(), place->height()));
    // The border is a grouped property, an object of its own, so its width takes a second lookup.
    const qreal border = button ? place->property("border").value<QObject*>()->property("width").toReal() : 0;
    // The tighter of two limits on each side: the text item's own edge and the widget's edge, less
    // the border for a button.
    const qreal left = qMax(area.left(), outer.left() + border);
    const qreal right = qMin(area.right(), outer.right() - border);
    // Buttons draw black on the colour of their image, the other texts white on the screen's
    // ground. InkColumns needs the right pair to tell letters from background.
    const QColor ink = button ? QColor(Qt::black) : QColor(Qt::white);
    const QColor ground = button ? place->property("color").value<QColor>() : QColor(31, 31, 31);
    // Rows of the text's place (below and above a button's rounded
    // corners), across the button or else across the screen inside its
    // border.
    const qreal corner = button ? place->property("radius").toReal() : 0;
    // The search is wider than the place allowed for the text, so ink that strays outside is found
    // rather than missed. For a 60-pixel screen it spans columns 13 to 66, for a button the whole
    // button. The rows are rounded inwards to keep neighbouring lines out.
    const QPair<int, int> columns
        = InkColumns(image, button ? qFloor(outer.left()) : 10 + 3, button ? qCeil(outer.right()) : 10 + size - 3,
                     qCeil(area.top() + corner), qFloor(area.bottom() - corner), ink, ground);
    const QByteArray out = qgetenv("ZRM_TEST_OUTPUT_DIR");
    const QDir dir(out.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(out));
    QString name = QString::fromLatin1(QTest::currentDataTag());
    // Turns a tag into a file name: "60 north button, wide" becomes "60-north-button-wide".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    QVERIFY(image.save(dir.filePath(QStringLiteral("LCDScreen-%1.png").arg(name))));
    const QString where = QStringLiteral("ink %1..%2, place %3..%4").arg(columns.first).arg(columns.second)
                              .arg(left).arg(right);
    // A negative first column means that no ink was found, and the limits below would say nothing
    // about the text.
    QVERIFY2(columns.first >= 0, qPrintable(where));
    // The second value is the index of the last ink column, whose right edge lies one further.
    QVERIFY2(columns.first >= left && columns.second + 1 <= right, qPrintable(where));
    // The ink spans most of what was laid out: it is the whole text.
    QVERIFY2(columns.second - columns.first + 1 >= 0.8 * laidOut, qPrintable(where));
    // The middle lines lie beside the bars, so their ink must end before the column of the bars
    // begins.
    if (widget.startsWith(QLatin1String("mid"))) {
        const QQuickItem* east = item->findChild<QQuickItem*>("eastColumn");
        const qreal eastLeft = east->mapToScene(QPointF(0, 0)).x();
        QVERIFY2(columns.second < eastLeft, qPrintable(where + QStringLiteral(", east bars from %1").arg(eastLeft)));
    }
    QVERIFY2(mWarnings.Texts().isEmpty(), qPrintable(mWarnings.Texts().join('\n')));
}

ZRM_TEST_MAIN(tst_LCDScreen)

} // namespace ZRM_TOPIC

#include "tst_lcdscreen.moc"
