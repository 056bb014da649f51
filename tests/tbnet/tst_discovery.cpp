// Unit discovery and the find-me responder over loopback (and, for the
// broadcast paths, over the test namespace's veth pair): announcement
// parsing, ageing stepped by hand, the seen-units cap, stopping a find
// string, and the legacy find / answer exchange.
#include "TBNetTestSupport.h"
#include "cFindMe.h"
#include "cMultiUnitFinder.h"
#include "TestMain.h"

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// Exercises both sides of discovery: the finder that turns datagrams into a list of units, and the
// responder that answers finds and announces itself. Parsing is tested with datagrams sent over
// real sockets, while ageing and the cap are tested by calling UnitSeen and TimerFired directly,
// so no test waits for a period to pass. Ports are given as 0 and read back from the listener,
// which keeps parallel runs apart. Where silence is the expected result, a marker datagram sent
// last shows that the earlier ones were handled.
QByteArray Announcement(const char* findString, const char* name, const QByteArray& tail)
{
    QByteArray d("TB_UFV2");
    d.append('\0').append(findString).append('\0').append(name).append('\0').append(tail);
    return d;
}

void SendFrom(const char* from, quint16 port, const QByteArray& datagram)
{
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(QString(from)), 0));
    QCOMPARE(socket.writeDatagram(datagram, QHostAddress::LocalHost, port), qint64(datagram.size()));
}

// Broadcast tests run only inside the sealed test namespace.
bool InsideTestNamespace()
{
    // Both conditions are needed: the variable alone could be set in an ordinary shell, where the
    // broadcasts would go out on a real network.
    return qgetenv("ZRM_IN_TEST_NAMESPACE") == "1"
           && QNetworkInterface::interfaceFromName("zt0").isValid();
}

// The information stays empty. These units go straight into UnitSeen and skip the datagram parser,
// and with it the check for a registered find string.
sUnit Unit(const char* address, const char* name, const char* findString)
{
    sUnit u;
    u.mAddress = QHostAddress(QString(address));
    u.mName = name;
    u.mFindString = findString;
    return u;
}

} // namespace

class tst_Discovery : public QObject
{
    Q_OBJECT
private slots:
    void announcements_data();
    void announcements();
    void unitLostInFifthSilentPeriod();
    void seenUnitsAreCapped();
    void stoppingAStringLosesOnlyItsUnits();
    void findDatagrams();
    void findMeAnswersOnlyTheBareString_data();
    void findMeAnswersOnlyTheBareString();
    void findMeRename();
    void announcementCrossesTheVethPair();
    void broadcasterCollectsAnswers();
};

// Datagrams and senders are parallel lists, one sender for each datagram. The expected entries
// must be written in sorted order, because the received ones are sorted before the comparison.
void tst_Discovery::announcements_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QStringList>("found"); // "address|name|find|info"

    const QByteArray full = Announcement("Tamarind Find", "Unit A", QByteArray("Info").append('\0'));
    QTest::newRow("complete") << QList<QByteArray>{full} << QStringList{"127.0.0.1"}
                              << QStringList{"127.0.0.1|Unit A|Tamarind Find|Info"};
    // The information may end with the datagram instead of a 00. Something must follow the name's
    // 00 all the same: a lone 00 counts as empty information, while nothing at all makes the
    // datagram invalid.
    QTest::newRow("info without its final 00")
        << QList<QByteArray>{Announcement("Tamarind Find", "Unit A", "Info")}
        << QStringList{"127.0.0.1"} << QStringList{"127.0.0.1|Unit A|Tamarind Find|Info"};
    QTest::newRow("empty info with its 00")
        << QList<QByteArray>{Announcement("Tamarind Find", "Unit A", QByteArray(1, '\0'))}
        << QStringList{"127.0.0.1"} << QStringList{"127.0.0.1|Unit A|Tamarind Find|"};
    QTest::newRow("ends after the name's 00")
        << QList<QByteArray>{Announcement("Tamarind Find", "Unit A", QByteArray())}
        << QStringList{"127.0.0.1"} << QStringList{};
    QTest::newRow("unregistered find string")
        << QList<QByteArray>{Announcement("Other Find", "Unit A", "Info")}
        << QStringList{"127.0.0.1"} << QStringList{};
    // mid(8) cuts off the seven sentinel characters and their 00, so only the sentinel differs
    // from the complete announcement above.
    QTest::newRow("wrong sentinel")
        << QList<QByteArray>{QByteArray("TB_UFV1").append('\0') + full.mid(8)}
        << QStringList{"127.0.0.1"} << QStringList{};
    QTest::newRow("empty datagram") << QList<QByteArray>{QByteArray()} << QStringList{"127.0.0.1"}
                                    << QStringList{};
    // A unit already known is not reported again when only its information changes, so the first
    // text is the one expected.
    QTest::newRow("repeated, info changed: found once")
        << QList<QByteArray>{full, Announcement("Tamarind Find", "Unit A", "Other")}
        << QStringList{"127.0.0.1", "127.0.0.1"}
        << QStringList{"127.0.0.1|Unit A|Tamarind Find|Info"};
    // The address is part of what identifies a unit: equal names from two addresses give two
    // entries.
    QTest::newRow("same name from two addresses")
        << QList<QByteArray>{full, full} << QStringList{"127.0.0.1", "127.0.0.2"}
        << QStringList{"127.0.0.1|Unit A|Tamarind Find|Info", "127.0.0.2|Unit A|Tamarind Find|Info"};
    QTest::newRow("two strings") << QList<QByteArray>{full, Announcement("WC 1 Find", "Wall", QByteArray(1, '\0'))}
                                 << QStringList{"127.0.0.1", "127.0.0.1"}
                                 << QStringList{"127.0.0.1|Unit A|Tamarind Find|Info",
                                                "127.0.0.1|Wall|WC 1 Find|"};
}

void tst_Discovery::announcements()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QStringList, senders);
    QFETCH(QStringList, found);
    cMultiUnitFinder finder(nullptr, 0, 0, false);
    finder.StartFindingUnits("Tamarind Find", false);
    finder.StartFindingUnits("WC 1 Find", false);
    QVERIFY(finder.GetListenerPort() != 0);
    QSignalSpy spy(&finder, &cMultiUnitFinder::UnitFound);

    for (int i = 0; i < datagrams.size(); ++i)
        SendFrom(senders[i].toLatin1().constData(), finder.GetListenerPort(), datagrams[i]);
    // Datagrams from one socket pair arrive in order: once the marker is
    // in, everything before it has been judged.
    SendFrom("127.0.0.1", finder.GetListenerPort(), Announcement("Tamarind Find", "Marker", QByteArray(1, '\0')));
    QTRY_VERIFY_WITH_TIMEOUT(!finder.GetHostAddressByUnitName("Tamarind Find", "Marker").isNull(),
                             60000);

    QStringList got;
    for (const auto& args : spy) {
        const sUnit u = args.at(0).value<sUnit>();
        if (u.mName != "Marker")
            got << QString("%1|%2|%3|%4").arg(u.mAddress.toString(), u.mName, u.mFindString,
                                              u.mInformation);
    }
    got.sort();
    QCOMPARE(got, found);
    // The extra one is the marker, which is left out of got but is a found unit like the others.
    QCOMPARE(finder.GetFoundUnits().size(), found.size() + 1);
}

void tst_Discovery::unitLostInFifthSilentPeriod()
{
    cMultiUnitFinder finder(nullptr, 0, 0, false);
    finder.StartFindingUnits("Tamarind Find", false);
    QSignalSpy lost(&finder, &cMultiUnitFinder::UnitLost);
    const sUnit a = Unit("127.0.0.1", "A", "Tamarind Find");
    finder.UnitSeen(a);
    for (int i = 0; i < 3; ++i)
        finder.TimerFired();
    finder.UnitSeen(a); // heard again: five more periods
    for (int i = 0; i < 4; ++i)
        finder.TimerFired();
    // Seven periods have passed in total, but only four since the unit was last heard. Had the
    // second sighting not restarted the count, the unit would have been lost after two of these
    // four.
    QCOMPARE(lost.count(), 0);
    QCOMPARE(finder.GetFoundUnits().size(), 1);
    finder.TimerFired();
    QCOMPARE(lost.count(), 1);
    QVERIFY(lost.at(0).at(0).value<sUnit>() == a);
    QVERIFY(finder.GetFoundUnits().isEmpty());
}

void tst_Discovery::seenUnitsAreCapped()
{
    cMultiUnitFinder finder(nullptr, 0, 0, false);
    QSignalSpy found(&finder, &cMultiUnitFinder::UnitFound);
    for (int i = 0; i < 257; ++i)
        finder.UnitSeen(Unit("127.0.0.1", QByteArray::number(i).constData(), "Tamarind Find"));
    // The names run from 0 to 256, which makes 257 units, and the last one is refused without a
    // signal.
    QCOMPARE(found.count(), 256);
    // The comma puts both calls into the loop body: unit 0 is heard before each period while the
    // others stay silent for four. The period after the loop is their fifth, and only unit 0
    // survives it.
    for (int i = 0; i < 4; ++i) // keep one alive while the rest age out
        finder.UnitSeen(Unit("127.0.0.1", "0", "Tamarind Find")), finder.TimerFired();
    finder.TimerFired();
    QCOMPARE(finder.GetFoundUnits().size(), 1);
    // The refused unit was not remembered, so it is reported as new as soon as there is room.
    finder.UnitSeen(Unit("127.0.0.1", "256", "Tamarind Find"));
    QCOMPARE(found.count(), 257);
}

void tst_Discovery::stoppingAStringLosesOnlyItsUnits()
{
    cMultiUnitFinder finder(nullptr, 0, 0, false);
    finder.StartFindingUnits("Tamarind Find", true);
    // Starting the same string twice keeps a single broadcaster, and the string started with false
    // adds none.
    finder.StartFindingUnits("Tamarind Find", true);
    finder.StartFindingUnits("WC 6 Find", false);
    QCOMPARE(finder.GetNumberOfBroadcasters(), 1);
    finder.UnitSeen(Unit("127.0.0.1", "A", "Tamarind Find"));
    finder.UnitSeen(Unit("127.0.0.2", "B", "Tamarind Find"));
    finder.UnitSeen(Unit("127.0.0.1", "W", "WC 6 Find"));
    QSignalSpy lost(&finder, &cMultiUnitFinder::UnitLost);
    finder.StopFindingUnits("Tamarind Find");
    // The loss is signalled by the stop itself, with no period in between. W shares its address
    // with A and still stays, so units are removed by find string and not by address.
    QCOMPARE(lost.count(), 2);
    QCOMPARE(finder.GetNumberOfBroadcasters(), 0);
    QCOMPARE(finder.GetFoundUnits().size(), 1);
    QCOMPARE(finder.GetFoundUnits().at(0).mName, QString("W"));
    QCOMPARE(finder.GetFoundUnitsOfFindString("WC 6 Find").size(), 1);
    // No longer registered: its announcements are ignored again.
    finder.StopFindingAllUnits();
    QCOMPARE(lost.count(), 3);
}

void tst_Discovery::findDatagrams()
{
    cUnitFinder legacy("WC 1 Find", nullptr, 0);
    cUnitFinder v2("Tamarind Find", nullptr, 0);
    QVERIFY(legacy.IsLegacy());
    // The old form is the bare string without a terminator. The newer one adds 00, V2 and 00: 13 +
    // 1 + 2 + 1 gives the 17 bytes, and the length is spelled out because the literal contains
    // zeros.
    QCOMPARE(legacy.GetFindDatagram(), QByteArray("WC 1 Find"));
    QVERIFY(!v2.IsLegacy());
    QCOMPARE(v2.GetFindDatagram(), QByteArray("Tamarind Find\0V2\0", 17));
    // The comparison is case-sensitive.
    QVERIFY(!cUnitFinder::IsLegacyFindString("wc 1 find"));
}

// The whole datagram must equal the find string. Even one trailing 00 makes it a different
// request, so finds in the V2 form get no direct answer.
void tst_Discovery::findMeAnswersOnlyTheBareString_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    QTest::newRow("bare string") << QByteArray("Tamarind Find") << true;
    QTest::newRow("with terminator") << QByteArray("Tamarind Find", 14) << false;
    QTest::newRow("with V2 suffix") << QByteArray("Tamarind Find\0V2\0", 17) << false;
    QTest::newRow("other string") << QByteArray("WC 1 Find") << false;
    QTest::newRow("prefix only") << QByteArray("Tamarind") << false;
}

void tst_Discovery::findMeAnswersOnlyTheBareString()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    cFindMe findMe("Tamarind Find", "Unit 7", "info", nullptr, true, 0, 0);
    QVERIFY(findMe.GetListenerPort() != 0);
    QUdpSocket asker;
    QVERIFY(asker.bind(QHostAddress(QHostAddress::LocalHost), 0));
    asker.writeDatagram(datagram, QHostAddress::LocalHost, findMe.GetListenerPort());
    asker.writeDatagram(QByteArray("Tamarind Find"), QHostAddress::LocalHost,
                        findMe.GetListenerPort()); // the marker: always answered
    QList<QByteArray> answers;
    // The lambda runs anew on each retry and empties the socket each time, so answers that arrive
    // separately add up. Two are expected when the tested datagram counts, otherwise just the
    // marker's.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (asker.hasPendingDatagrams()) {
                QByteArray d(int(asker.pendingDatagramSize()), '\0');
                asker.readDatagram(d.data(), d.size());
                answers << d;
            }
            return answers.size() >= (answered ? 2 : 1);
        }(),
        60000);
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), answered ? 2 : 1);
    // The answer is the unit name and its 00, six characters plus one. It carries neither the find
    // string nor the information.
    QCOMPARE(answers.first(), QByteArray("Unit 7", 7));
}

void tst_Discovery::findMeRename()
{
    cFindMe findMe("Tamarind Find", "Old", "Info");
    findMe.SetUnitName("New");
    // The datagrams follow the current name: after the rename both the answer and the announcement
    // carry the new one, while the information is kept and closed with its 00.
    QCOMPARE(findMe.GetAnswer(), QByteArray("New", 4));
    QCOMPARE(findMe.GetAnnouncement(), Announcement("Tamarind Find", "New", QByteArray("Info", 5)));
}

void tst_Discovery::announcementCrossesTheVethPair()
{
    if (!InsideTestNamespace())
        QSKIP("broadcasts only inside the test network namespace");
    cMultiUnitFinder finder(nullptr, 0, 0, false);
    finder.StartFindingUnits("Tamarind Find", false);
    QSignalSpy found(&finder, &cMultiUnitFinder::UnitFound);
    // The last argument is the port the announcement is sent to, here the one the finder was given
    // by the system. The finder must therefore exist first.
    cFindMe findMe("Tamarind Find", "Unit 9", "V1.03", nullptr, false, 0, finder.GetListenerPort());
    findMe.TimerFired();
    QTRY_VERIFY_WITH_TIMEOUT(found.count() >= 1, 60000);
    const sUnit u = found.at(0).at(0).value<sUnit>();
    QCOMPARE(u.mName, QString("Unit 9"));
    QCOMPARE(u.mInformation, QString("V1.03"));
    // Either end of the pair can be the sender of the first announcement to arrive, so both
    // addresses are accepted.
    QVERIFY(u.mAddress == QHostAddress("198.18.0.1") || u.mAddress == QHostAddress("198.18.0.2"));
}

void tst_Discovery::broadcasterCollectsAnswers()
{
    if (!InsideTestNamespace())
        QSKIP("broadcasts only inside the test network namespace");
    cFindMe findMe("WC 8 Find", "Wall 3", "", nullptr, true, 0, 0);
    // The responder comes first because the finder needs its port as the target of the finds.
    // Answers return to the finder, which has to be told the string before it broadcasts.
    cMultiUnitFinder finder(nullptr, 0, findMe.GetListenerPort(), false);
    finder.StartFindingUnits("WC 8 Find", true);
    QSignalSpy found(&finder, &cMultiUnitFinder::UnitFound);
    finder.TimerFired(); // broadcasts the find
    // Each retry broadcasts again, so a single lost datagram does not fail the test. The extra
    // periods also age the units, which does no harm because the spy counts signals and not the
    // units still listed. The inner parentheses keep the macro from taking the comma as an
    // argument separator.
    QTRY_VERIFY_WITH_TIMEOUT((finder.TimerFired(), found.count() >= 1), 60000);
    const sUnit u = found.at(0).at(0).value<sUnit>();
    QCOMPARE(u.mName, QString("Wall 3"));
    // The answer holds only a name, so the find string comes from the finder's own search and the
    // information stays empty.
    QCOMPARE(u.mFindString, QString("WC 8 Find"));
    QVERIFY(u.mInformation.isEmpty());
}

ZRM_TEST_MAIN(tst_Discovery)

} // namespace ZRM_TOPIC

#include "tst_discovery.moc"
