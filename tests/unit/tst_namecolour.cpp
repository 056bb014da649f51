// Name and colour managers: defaults, name writes, recall with safes, scene
// update with change tracking, and refused payloads.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cNameColourManager.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Members are built top down and destroyed bottom up, so the directory exists before the storage
// and the storage outlives the four managers built on it. The two numbers after each manager's
// name are its channel count and its default colour, which defaults_data() expects back.
struct sFixture {
    cRegistryScope mScope;
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 12, true, true};
    cNameColourManager mInputs{"Input Channel Name Colour Manager", 64, 2, "Input ", mStorage, 1};
    cNameColourManager mZones{"Zone Channel Name Colour Manager", 64, 4, "Zone ", mStorage, 1};
    cNameColourManager mGroups{"Group Channel Name Colour Manager", 32, 1, "Group ", mStorage, 1};
    cNameColourManager mXOvers{"XOver Channel Name Colour Manager", 64, 5, "XOver ", mStorage, 1};
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};

    // Forgets what mApp received earlier, posts the message and returns the last answer. A method
    // that sends nothing back yields a default message, so the result means something only for
    // requests that reply.
    cTBNetMessage Request(cNameColourManager& to, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = to.GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        mApp.mReceived.clear();
        PostAndPoll(m);
        return mApp.mReceived.empty() ? cTBNetMessage() : mApp.mReceived.back();
    }
    // One leading byte, then 9 bytes of name per channel, then one colour byte per channel: 1 + 9
    // * 64 + 64 = 641 for 64 channels and 321 for 32. The offsets in the tests below rest on this.
    QByteArray Blob(cNameColourManager& of)
    {
        const cTBNetMessage r = Request(of, M_ALL_GET_CURRENT_STORE, QByteArray());
        return QByteArray(reinterpret_cast<const char*>(r.GetDataBuffer()), r.GetLength());
    }
    void Subscribe(cNameColourManager& to, UWORD method)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, to.GetHandle(), 0, mSubscriber.GetHandle(), method,
                                    method, 0, 0));
        // Drops whatever the subscribing itself delivered, so later counts hold only the informs a
        // test causes.
        mSubscriber.mReceived.clear();
    }
};

// Pads to the 9-byte field of the blob: "Zone 1" gets three zeros. The text may have at most 8
// characters if the field is to keep a terminator.
QByteArray Name(const char* text)
{
    QByteArray n(text);
    return n + QByteArray(9 - n.size(), '\0');
}

} // namespace

class tst_NameColour : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void nameWrites();
    void recallWithSafes();
    void sceneUpdate();
};

void tst_NameColour::defaults_data()
{
    QTest::addColumn<int>("manager");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("blob");

    // The first column indexes the managers array in defaults(); channels count from 0 while the
    // names count from 1, so channel 63 is "Zone 64".
    QTest::newRow("input 1") << 0 << 0 << "Input 1" << 2 << 641;
    QTest::newRow("zone 1") << 1 << 0 << "Zone 1" << 4 << 641;
    QTest::newRow("zone 64") << 1 << 63 << "Zone 64" << 4 << 641;
    QTest::newRow("group 32") << 2 << 31 << "Group 32" << 1 << 321;
    QTest::newRow("xover 64") << 3 << 63 << "XOver 64" << 5 << 641;
}

void tst_NameColour::defaults()
{
    QFETCH(int, manager);
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(int, colour);
    QFETCH(int, blob);
    sFixture f;
    cNameColourManager* managers[] = {&f.mInputs, &f.mZones, &f.mGroups, &f.mXOvers};
    cNameColourManager& m = *managers[manager];
    QCOMPARE(QString(m.GetChannelName(UBYTE(channel))), name);
    QCOMPARE(int(m.GetChannelColour(UBYTE(channel))), colour);
    const QByteArray b = f.Blob(m);
    QCOMPARE(b.size(), blob);
    QCOMPARE(b.mid(1 + 9 * channel, 9), Name(name.toLatin1().constData()));
}

void tst_NameColour::nameWrites()
{
    sFixture f;
    // Twelve characters and the terminator; the name keeps the first 8, which leaves room for its
    // own zero in 9 bytes.
    f.Request(f.mZones, 0x1002, QByteArray("Conference!!", 13));
    QCOMPARE(QByteArray(f.mZones.GetChannelName(2)), QByteArray("Conferen"));
    // No terminator within the payload: only the bytes that are there.
    f.Request(f.mZones, 0x1003, QByteArray("Bar"));
    QCOMPARE(QByteArray(f.mZones.GetChannelName(3)), QByteArray("Bar"));
    // Names take 0x1000 to 0x103F for 64 channels, so colours start at 0x1040 and this is the
    // colour of channel 3.
    f.Request(f.mZones, 0x1000 + 64 + 3, QByteArray(1, 9));
    QCOMPARE(int(f.mZones.GetChannelColour(3)), 9);
    // An empty payload holds no colour byte, and the default 4 stays.
    f.Request(f.mZones, 0x1000 + 64 + 4, QByteArray());
    QCOMPARE(int(f.mZones.GetChannelColour(4)), 4);
    // A blob one byte short is ignored.
    QByteArray b = f.Blob(f.mZones);
    // Alters the first letter of channel 0's name, so even a partly applied blob would show.
    b[1] = 'Q';
    f.Request(f.mZones, M_ALL_SET_CURRENT_STORE, b.left(640));
    QCOMPARE(QByteArray(f.mZones.GetChannelName(0)), QByteArray("Zone 1"));
}

void tst_NameColour::recallWithSafes()
{
    sFixture f;
    f.Subscribe(f.mInputs, 0x1005);
    f.Subscribe(f.mInputs, 0x1006);
    QByteArray b = f.Blob(f.mInputs);
    b.replace(1 + 9 * 5, 9, Name("Lectern"));
    b.replace(1 + 9 * 6, 9, Name("Piano"));
    // Colours follow the 64 names, so channel 5's is byte 1 + 576 + 5 = 582.
    b[1 + 9 * 64 + 5] = 7;
    f.mInputs.SetChannelRecallFilter(5, true);
    // Channel 5 is safed and keeps both name and colour; channel 6 takes "Piano" from the same
    // blob.
    f.Request(f.mInputs, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, b);
    QCOMPARE(QByteArray(f.mInputs.GetChannelName(5)), QByteArray("Input 6"));
    QCOMPARE(int(f.mInputs.GetChannelColour(5)), 2);
    QCOMPARE(QByteArray(f.mInputs.GetChannelName(6)), QByteArray("Piano"));
    // Just one inform, for channel 6: a safed channel is not reported as changed.
    QCOMPARE(int(f.mSubscriber.mReceived.size()), 1);
    QCOMPARE(f.mSubscriber.mReceived[0].mMethod, UWORD(0x1006));

    // The filter on channel 5 is still set, but this method does not heed it.
    f.Request(f.mInputs, M_ALL_SET_CURRENT_STORE, b);
    QCOMPARE(QByteArray(f.mInputs.GetChannelName(5)), QByteArray("Lectern"));
    QCOMPARE(int(f.mInputs.GetChannelColour(5)), 7);
}

void tst_NameColour::sceneUpdate()
{
    sFixture f;
    // The scene being updated: every zone named and coloured differently.
    QByteArray scene = f.Blob(f.mZones);
    for (int z = 0; z < 64; ++z) {
        // Name() copies the text, which matters because qPrintable() points into a temporary that
        // dies with this statement.
        scene.replace(1 + 9 * z, 9, Name(qPrintable(QString("S%1").arg(z))));
        scene[1 + 9 * 64 + z] = char(11);
    }
    f.Request(f.mZones, M_CURRENT_STORE_TRACKING_CHANGES, QByteArray(1, 1));
    // Nothing has changed since tracking began, so the scene needs no update and the reply is an
    // empty failure.
    cTBNetMessage reply = f.Request(f.mZones, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, scene);
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_FAIL));
    QCOMPARE(int(reply.GetLength()), 0);

    f.Request(f.mZones, 0x1000 + 64 + 3, QByteArray(1, 6));
    // One colour was written since, so the scene comes back with that live value merged in:
    // channel 3 has 6, while channel 4 keeps the scene's 11 and "S4".
    reply = f.Request(f.mZones, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, scene);
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_OK));
    const QByteArray b(reinterpret_cast<const char*>(reply.GetDataBuffer()), reply.GetLength());
    QCOMPARE(b.size(), 641);
    QCOMPARE(int(b[1 + 9 * 64 + 3]), 6);
    QCOMPARE(int(b[1 + 9 * 64 + 4]), 11);
    QCOMPARE(b.mid(1 + 9 * 4, 9), Name("S4"));
    // The live settings stay as they were.
    QCOMPARE(QByteArray(f.mZones.GetChannelName(4)), QByteArray("Zone 5"));
    QCOMPARE(int(f.mZones.GetChannelColour(4)), 4);
}

ZRM_TEST_GUILESS_MAIN(tst_NameColour)

} // namespace ZRM_TOPIC

#include "tst_namecolour.moc"
