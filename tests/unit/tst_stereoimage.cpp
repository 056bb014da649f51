// Stereo image: the gain laws, the coefficient words of every mode on both
// inputs of a pair, mono inputs, status, the intermediate that keeps a pair
// equal, and refusal of short messages.
#include "ProcessingTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cCoeffLookup.h"
#include "processing/cStereoImage.h"
#include "processing/cStereoImageDriver.h"
#include "processing/cStereoImageIntermediate.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Marks a table cell that gainLaws skips. It has to differ from each gain the table really
// expects, or that check would silently drop out.
constexpr int UNCHECKED = 99999;

// Two neighbouring inputs, channels 4 and 5, on one storage, one processor and one fake USB
// device. Members are destroyed in reverse order of declaration, so both drivers go before the
// processor, storage and device they were built on. Keep that order when adding members.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 16, true, true};
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAInputProc mProcessor{&mDriver};
    std::unique_ptr<cStereoImageDriver> mEven;
    std::unique_ptr<cStereoImageDriver> mOdd;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};

    // Polling lets the start-up messages run, and the discarded Written call drops the words they
    // caused, so a test sees just the words of its own actions.
    explicit sFixture(bool stereo = true)
    {
        mEven.reset(Make(4, stereo));
        mOdd.reset(Make(5, stereo));
        Poll();
        Written();
    }
    // The name counts from 1 with two digits, so channel 4 becomes "Stereo Image Input Channel
    // 05". Tests that build an intermediate or a second driver spell out the same names. The
    // caller takes ownership of the returned pointer.
    cStereoImageDriver* Make(UBYTE channel, bool stereo)
    {
        const QByteArray name = QString("Stereo Image Input Channel %1").arg(channel + 1, 2, 10, QChar('0')).toLatin1();
        return new cStereoImageDriver(name.constData(), channel % 2 == 0, mStorage, channel, &mProcessor,
                                      mProcessor.GetStereoImageInputCoeffAddress(channel),
                                      mProcessor.GetStereoImageStereoContributionCoeffAddress(channel), stereo);
    }
    cStereoImage& Even() { return *mEven->GetStereoImage(); }
    cStereoImage& Odd() { return *mOdd->GetStereoImage(); }
    // Words written since the last call: "address=word".
    QStringList Written()
    {
        // The packets are decoded after USBStart and then cleared, so a second call with no change
        // between gives an empty list. Tests use it both to fetch words and to throw away earlier
        // ones.
        mDriver.USBStart();
        QStringList out;
        for (const sFDSPWrite& w : DecodeFDSPBatches(mDevice.Packets()))
            out << QString("%1=%2").arg(w.mAddress).arg(w.mWord, 8, 16, QChar('0'));
        mDevice.ClearPackets();
        return out;
    }
};

// Expected text for one channel: the own word at channel * 128 + 1 and the partner word at the
// next address, so channel 4 uses 513 and 514. The low four bits are cleared on the expected side
// because the words that arrive carry none of the coefficient there.
QString W(int channel, ULONG own, ULONG partner)
{
    return QString("%1=%2,%3=%4")
        .arg(channel * 128 + 1)
        .arg(own & ~0xFu, 8, 16, QChar('0'))
        .arg(channel * 128 + 2)
        .arg(partner & ~0xFu, 8, 16, QChar('0'));
}

// A coefficient named as in the mode table: O, X, S, H, U, Z, with "-" for
// a negated one, at width w.
ULONG Coefficient(const QString& name, UWORD w)
{
    // The sign is taken from the first character and the letter from the last, so "-O" is the own
    // gain negated and a plain "O" serves as both. H is a fixed -1541, the value both the own and
    // partner laws give at width 0. A letter not listed, Z included, falls through to GAIN_OFF.
    const bool negate = name.startsWith('-');
    const QChar c = name.back();
    const GAIN g = c == 'O'   ? nStereoImage::OwnGain(w)
                   : c == 'X' ? nStereoImage::PartnerGain(w)
                   : c == 'S' ? nStereoImage::SideGain(w)
                   : c == 'H' ? GAIN(-1541)
                   : c == 'U' ? GAIN(0)
                              : GAIN_OFF;
    return COEFF_LOOKUP.GetCoeffS3d24(g, negate);
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, or once if
// there is none. A fixture made inside a test is therefore new for each row.
class tst_StereoImage : public QObject
{
    Q_OBJECT
private slots:
    void gainLaws_data();
    void gainLaws();
    void coefficientWords_data();
    void coefficientWords();
    void edgeWords_data();
    void edgeWords();
    void status();
    void intermediateLinks();
    void intermediateKeepsPairEqual();
    void stereoChangeResets();
    void shortMessagesRefused_data();
    void shortMessagesRefused();
};

void tst_StereoImage::gainLaws_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("partner");
    QTest::addColumn<int>("side");
    // At width 0 own and partner are equal, so both inputs carry the same mix, and the side gain
    // is off.
    QTest::newRow("0") << 0 << -1541 << -1541 << int(GAIN_OFF);
    QTest::newRow("1") << 1 << UNCHECKED << UNCHECKED << -18432;
    QTest::newRow("25") << 25 << -820 << -2613 << UNCHECKED;
    QTest::newRow("34") << 34 << UNCHECKED << UNCHECKED << -12288;
    QTest::newRow("50") << 50 << -352 << -4271 << UNCHECKED;
    // Widths 97 and 98 pin the point where the own gain reaches exactly 0. From there up to 100 it
    // stays at 0 while the partner gain goes on falling.
    QTest::newRow("97") << 97 << -1 << UNCHECKED << UNCHECKED;
    QTest::newRow("98") << 98 << 0 << UNCHECKED << UNCHECKED;
    QTest::newRow("99") << 99 << 0 << -21554 << UNCHECKED;
    QTest::newRow("100") << 100 << 0 << int(GAIN_OFF) << 0;
    // A width over the maximum gives the same three gains as 100, so the laws themselves limit
    // their argument and callers need not.
    QTest::newRow("above 100") << 250 << 0 << int(GAIN_OFF) << 0;
}

void tst_StereoImage::gainLaws()
{
    QFETCH(int, width);
    QFETCH(int, own);
    QFETCH(int, partner);
    QFETCH(int, side);
    if (own != UNCHECKED)
        QCOMPARE(int(nStereoImage::OwnGain(UWORD(width))), own);
    if (partner != UNCHECKED)
        QCOMPARE(int(nStereoImage::PartnerGain(UWORD(width))), partner);
    if (side != UNCHECKED)
        QCOMPARE(int(nStereoImage::SideGain(UWORD(width))), side);
}

// Each string names the own word, then the partner word, as that channel sees them. "L / L" is
// therefore "U Z" on the even input but "Z U" on the odd one: the odd input drops itself and takes
// its partner. In "M / S" the even input gives own plus S times partner, and the odd one gives
// partner minus S times own.
void tst_StereoImage::coefficientWords_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("even"); // own, partner
    QTest::addColumn<QString>("odd");
    QTest::newRow("L / R") << 0 << "O X" << "O X";
    QTest::newRow("R / L") << 1 << "X O" << "X O";
    QTest::newRow("L -Pol / R") << 2 << "-O X" << "O -X";
    QTest::newRow("R -Pol / L") << 3 << "X -O" << "-X O";
    QTest::newRow("Mono") << 4 << "H H" << "H H";
    QTest::newRow("L / L") << 5 << "U Z" << "Z U";
    QTest::newRow("R / R") << 6 << "Z U" << "U Z";
    QTest::newRow("M / S") << 7 << "U S" << "-S U";
}

void tst_StereoImage::coefficientWords()
{
    QFETCH(int, mode);
    QFETCH(QString, even);
    QFETCH(QString, odd);
    const UWORD w = 50;
    sFixture f;
    // The width goes first and its words are discarded, so the comparison covers the mode change
    // alone. In the mode 0 row the mode is already 0, and the words must still be written.
    SendTo(f.Even(), f.mApp, 0x1000, Word(w));
    SendTo(f.Odd(), f.mApp, 0x1000, Word(w));
    f.Written();
    SendTo(f.Even(), f.mApp, 0x1001, Byte(mode));
    SendTo(f.Odd(), f.mApp, 0x1001, Byte(mode));
    const QStringList e = even.split(' ');
    const QStringList o = odd.split(' ');
    // Both channels are compared in one string, which also fixes the order: channel 4 before
    // channel 5, and own before partner, with no extra words.
    QCOMPARE(f.Written().join(','), W(4, Coefficient(e[0], w), Coefficient(e[1], w)) + ","
                                        + W(5, Coefficient(o[0], w), Coefficient(o[1], w)));
    // Negation is the two's complement of the plain word.
    if (e[0] == "-O")
        QCOMPARE(Coefficient("-O", w), ULONG(0u - Coefficient("O", w)));
}

void tst_StereoImage::edgeWords_data()
{
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("evenOwn");
    QTest::addColumn<QString>("evenPartner");
    // A mono input passes itself through whatever its settings. Width 0 and mode 4 would give "H
    // H" on a stereo input, yet here the words are unity and off.
    QTest::newRow("mono input") << false << 0 << 4 << "" << "U" << "Z";
    QTest::newRow("width 100") << true << 100 << 0 << "" << "U" << "Z";
    QTest::newRow("width 0") << true << 0 << 0 << "" << "H" << "H";
    // The side gain is off at width 0, so M / S leaves the even input with its own signal alone.
    QTest::newRow("M / S at 0") << true << 0 << 7 << "" << "U" << "Z";
    QTest::newRow("width 300") << true << 300 << 0 << "Width is 300, max allowed is 100" << "U" << "Z";
    // An unknown mode writes off for both words, so the input falls silent and does not keep its
    // previous mix.
    QTest::newRow("mode 8") << true << 50 << 8 << "Invalid stereo image mode 8" << "Z" << "Z";
}

void tst_StereoImage::edgeWords()
{
    QFETCH(bool, stereo);
    QFETCH(int, width);
    QFETCH(int, mode);
    QFETCH(QString, trace);
    QFETCH(QString, evenOwn);
    QFETCH(QString, evenPartner);
    // The logger is made before the fixture so that traces from the very first message are
    // recorded.
    cRecordingLogger logger;
    sFixture f(stereo);
    SendTo(f.Even(), f.mApp, 0x1001, Byte(mode));
    SendTo(f.Even(), f.mApp, 0x1000, Word(width));
    const QStringList w = f.Written();
    // Mode and width are sent one after the other and each may write words, so the last two are
    // taken: they reflect both settings. The width passed to Coefficient has no effect, because
    // the rows name just U, H and Z.
    QCOMPARE(w.mid(w.size() - 2).join(','), W(4, Coefficient(evenOwn, 0), Coefficient(evenPartner, 0)));
    if (!trace.isEmpty())
        QVERIFY(logger.Contains(trace.toStdString()));
    // What is stored is what came, whatever was written.
    QCOMPARE(int(f.Even().GetWidth()), width);
    QCOMPARE(int(f.Even().GetMode()), mode);
}

// The status blob is four bytes: version 1, the width as a big-endian word, then the mode.
// "01006400" is width 0x0064, or 100, in mode 0, which is the default. "01003201" is width 50 in
// mode 1.
void tst_StereoImage::status()
{
    cRecordingLogger logger;
    sFixture f;
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01006400"));
    Subscribe(f.Even(), f.mSubscriber, 0x1000);
    Subscribe(f.Even(), f.mSubscriber, 0x1001);
    // Recalling the values already in force must inform no subscriber and write no word.
    SendTo(f.Even(), f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("01006400"));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QVERIFY(f.Written().isEmpty());
    SendTo(f.Even(), f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("02003201"));
    QVERIFY(logger.Contains("Invalid version 2"));
    SendTo(f.Even(), f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("01003201"));
    // One notice per parameter, all from the valid blob. Had the version 2 blob been applied, its
    // notices would stand here as well.
    QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1000, 0x1001}));
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01003201"));
    f.mEven->SetRecallFilter(true);
    // With the recall filter on, this method leaves the settings alone. The same blob takes effect
    // below once the filter is off, so the filter is the sole difference.
    SendTo(f.Even(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray::fromHex("01000002"));
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01003201"));
    f.mEven->SetRecallFilter(false);
    SendTo(f.Even(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray::fromHex("01000002"));
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01000002"));
    SendTo(f.Even(), f.mApp, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01006400"));

    // Stored settings come back on the same storage.
    SendTo(f.Odd(), f.mApp, 0x1000, Word(42));
    f.mOdd.reset();
    cNonVolatileStorageManager again(f.mDir.filePath("nv"), 1 << 16, false, true);
    // The new drivers get a null processor and zero addresses, as just the restored settings
    // matter here. They carry the same names and channels as before.
    cStereoImageDriver evenAgain("Stereo Image Input Channel 05", true, again, 4, nullptr, 0, 0, true);
    cStereoImageDriver oddAgain("Stereo Image Input Channel 06", false, again, 5, nullptr, 0, 0, true);
    QCOMPARE(oddAgain.GetStereoImage()->GetWidth(), UWORD(42));
}

// No input drivers exist in this scope, so the links stay queued and can be read as text. The pair
// at 0x1003 and 0x1004 mirrors the width and mode of the even input, and 0x1005 and 0x1006 those
// of the odd one.
void tst_StereoImage::intermediateLinks()
{
    cRegistryScope scope(true);
    cStereoImageIntermediate intermediate("Stereo Image Input Channel 05 - Intermediate", 4);
    const QString i = "Stereo Image Input Channel 05 - Intermediate";
    QCOMPARE(QueuedLinks(), (QStringList{"Stereo Image Input Channel 05 0x1000 > " + i + " 0x1003 sync both",
                                         "Stereo Image Input Channel 05 0x1001 > " + i + " 0x1004 sync both",
                                         "Stereo Image Input Channel 06 0x1000 > " + i + " 0x1005 sync both",
                                         "Stereo Image Input Channel 06 0x1001 > " + i + " 0x1006 sync both"}));
}

void tst_StereoImage::intermediateKeepsPairEqual()
{
    cRecordingLogger logger;
    sFixture f;
    SendTo(f.Even(), f.mApp, 0x1000, Word(60));
    cStereoImageIntermediate intermediate("Stereo Image Input Channel 05 - Intermediate", 4);
    // The limit of 20 polls turns a link that never resolves into a failed check below instead of
    // an endless loop.
    for (int i = 0; i < 20 && !QueuedLinks().isEmpty(); ++i)
        Poll();
    QVERIFY(QueuedLinks().isEmpty());
    // The even input's sync set the pair.
    QCOMPARE(intermediate.GetWidth(), UWORD(60));
    // The odd input still had its default of 100 before linking, so 60 can only have come from the
    // even input through the intermediate.
    QCOMPARE(f.Odd().GetWidth(), UWORD(60));

    Subscribe(intermediate, f.mSubscriber, 0x1001);
    // On the intermediate, 0x1001 and 0x1002 are the width and mode of the pair. One message to it
    // must reach both inputs.
    SendTo(intermediate, f.mApp, 0x1001, Word(20));
    SendTo(intermediate, f.mApp, 0x1002, Byte(3));
    QCOMPARE(f.Even().GetWidth(), UWORD(20));
    QCOMPARE(f.Odd().GetWidth(), UWORD(20));
    QCOMPARE(f.Odd().GetMode(), UBYTE(3));

    // A recall on the odd input alone is set back to the pair's values.
    SendTo(f.Odd(), f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("01005005"));
    QCOMPARE(f.Odd().GetWidth(), UWORD(20));
    QCOMPARE(f.Odd().GetMode(), UBYTE(3));
    // A change on the even input reaches the application and the odd one.
    SendTo(f.Even(), f.mApp, 0x1000, Word(80));
    QCOMPARE(f.Odd().GetWidth(), UWORD(80));
    QCOMPARE(Received(f.mSubscriber, 0x1001).last(), Word(80));

    // No sync on the block-facing parameters.
    f.mApp.mReceived.clear();
    // 0x1003 is the even input's width on the side facing the blocks. An application that
    // subscribes there draws the trace.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, intermediate.GetHandle(), 0, f.mApp.GetHandle(),
                                0x1003, 0x1003, 0, 1));
    QVERIFY(logger.Contains("No one should sync to this parameter"));
}

void tst_StereoImage::stereoChangeResets()
{
    sFixture f;
    // Width and mode are moved off their defaults before subscribing, so the notices counted later
    // come from the reset alone.
    SendTo(f.Even(), f.mApp, 0x1000, Word(30));
    SendTo(f.Even(), f.mApp, 0x1001, Byte(2));
    Subscribe(f.Even(), f.mSubscriber, 0x1000);
    Subscribe(f.Even(), f.mSubscriber, 0x1001);
    f.Written();
    SendTo(f.Odd(), f.mApp, 0x1000, Word(30));
    f.Written();
    // Splitting the pair resets both channels, which then pass through.
    f.mEven->SetStereo(false);
    f.mOdd->SetStereo(false);
    Poll();
    QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1000, 0x1001}));
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01006400"));
    QCOMPARE(StatusOf(f.Odd(), f.mApp), QByteArray::fromHex("01006400"));
    // Unity for own and zero for partner on both channels, which is the mono pass-through.
    QCOMPARE(f.Written().join(','), W(4, Coefficient("U", 0), 0) + "," + W(5, Coefficient("U", 0), 0));
    f.mEven->SetStereo(false); // no change: nothing
    Poll();
    QCOMPARE(ReceivedMethods(f.mSubscriber).size(), 2);
}

// The needed column is the shortest length that is accepted. A full blob takes 4 bytes, a width 2
// and a mode 1. On the intermediate the odd parameter numbers are widths and the even ones modes.
void tst_StereoImage::shortMessagesRefused_data()
{
    QTest::addColumn<bool>("intermediate");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("needed");
    QTest::newRow("blob") << false << int(M_ALL_SET_CURRENT_STORE) << 4;
    QTest::newRow("recall") << false << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) << 4;
    QTest::newRow("width") << false << 0x1000 << 2;
    QTest::newRow("mode") << false << 0x1001 << 1;
    for (int p = 0x1001; p <= 0x1006; ++p)
        QTest::newRow(qPrintable(QString("intermediate 0x%1").arg(p, 0, 16))) << true << p << (p % 2 ? 2 : 1);
}

void tst_StereoImage::shortMessagesRefused()
{
    QFETCH(bool, intermediate);
    QFETCH(int, method);
    QFETCH(int, needed);
    cRecordingLogger logger;
    sFixture f;
    // The intermediate is linked in for the driver rows too, so a wrongly accepted message would
    // also show up on the other input.
    cStereoImageIntermediate object("Stereo Image Input Channel 05 - Intermediate", 4);
    for (int i = 0; i < 20 && !QueuedLinks().isEmpty(); ++i)
        Poll();
    f.Written();
    cNetObject& target = intermediate ? static_cast<cNetObject&>(object) : f.Even();
    for (int p = 0; p < target.GetNumberOfParameters(); ++p)
        Subscribe(target, f.mSubscriber, UWORD(PARAMETER_BASE + p));
    // Lengths run from 0 to needed - 1, so a blob row sends four messages and expects four traces.
    // The filler byte 0x01 is also the valid blob version, so a blob is refused for its length and
    // not for its version.
    for (int length = 0; length < needed; ++length)
        SendTo(target, f.mApp, UWORD(method), QByteArray(length, char(0x01)));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QVERIFY(f.Written().isEmpty());
    QCOMPARE(StatusOf(f.Even(), f.mApp), QByteArray::fromHex("01006400"));
    QCOMPARE(StatusOf(f.Odd(), f.mApp), QByteArray::fromHex("01006400"));
    QCOMPARE(object.GetWidth(), UWORD(100));
    QCOMPARE(logger.Count("Message too short"), needed);
}

ZRM_TEST_GUILESS_MAIN(tst_StereoImage)

} // namespace ZRM_TOPIC

#include "tst_stereoimage.moc"
