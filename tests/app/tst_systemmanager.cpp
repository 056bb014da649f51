// The manager object without a connection: the unit lists built from the
// finder, the recent-units file, the colour palette, the checks of typed
// names and addresses, the clock check, the byte strings of MIDI and custom
// IP messages, the accessors' ranges, the Shift and Control tracking and
// the meta types of the manager's properties.
#include "FullVolume.h"
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cMultiUnitFinder.h"
#include "shell/RegisterMetaTypes.h"
#include "shell/cSystemManager.h"
#include "TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Builds the datagram the finder takes: four fields, each ended by a zero byte, namely a tag, the
// search name, the unit's name and its information. The search name must equal the one given to
// StartFindingUnits. The tests hand the result straight to AnnouncementReceived, so no network
// traffic is needed.
QByteArray Announcement(const QString& name, const QString& information)
{
    QByteArray datagram("TB_UFV2");
    datagram.append('\0').append("Tamarind Find").append('\0');
    datagram.append(name.toLatin1()).append('\0').append(information.toLatin1()).append('\0');
    return datagram;
}

// Information("1", "0", "3", "62957") gives {"V":["1","0","3"], "N":"Unit", "REV":"62957"}, which
// the manager shows as version 1.03. The single arg call fills the four places in one pass, so a
// percent sign in a value is not taken for a place marker.
QString Information(const char* major, const char* minor, const char* third, const char* revision)
{
    return QStringLiteral("{\"V\":[\"%1\",\"%2\",\"%3\"], \"N\":\"Unit\", \"REV\":\"%4\"}")
        .arg(major, minor, third, revision);
}

// Reads the names in model order through the property system, so the item type need not be known
// here. An item without a unitName property would give an empty string.
QStringList Names(QQmlObjectListModelBase* model)
{
    QStringList names;
    for (int i = 0; i < model->count(); ++i)
        names << model->get(i)->property("unitName").toString();
    return names;
}

// Writes one name per line, each ended by a newline. Call it before MakeManager, because the tests
// expect the list to be loaded when the manager is made. A failing QVERIFY leaves only this
// helper; the calling test records the failure and goes on.
void WriteRecentUnits(const QStringList& lines)
{
    const QString path = cFileLocations::RecentUnitsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\n");
}

// A file that is absent or cannot be opened gives the same empty array as an empty file, so a
// comparison with an empty array does not tell them apart.
QByteArray RecentUnitsFile()
{
    QFile file(cFileLocations::RecentUnitsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts from 1: Numbered("U", 3) is U1, U2, U3.
QStringList Numbered(const QString& stem, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << stem + QString::number(i);
    return names;
}
} // namespace

class tst_SystemManager : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the manager goes before the logger and the
    // registry if it is still there at the end.
    std::unique_ptr<cRegistryScope> mRegistry;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cSystemManager> mManager;

    // The old manager is destroyed before the new one is constructed. A single reset(new ...)
    // would construct the new one first, and two managers would exist side by side for a moment.
    void MakeManager()
    {
        mManager.reset();
        mManager.reset(new cSystemManager(0));
    }

private slots:
    void initTestCase()
    {
        RegisterMetaTypes();
        // The logger is made before the registry scope and the finder and outlives both.
        mLogger.reset(new cRecordingLogger);
        mRegistry.reset(new cRegistryScope(true));
        gMultiUnitFinder = new cMultiUnitFinder(nullptr, 0, 0, false);
        // The same search name stands in the datagrams that Announcement builds, and cleanup has
        // to repeat it for each new finder.
        gMultiUnitFinder->StartFindingUnits(QStringLiteral("Tamarind Find"), false);
    }

    void init()
    {
        // A folder in its place included, left by a failed row.
        QDir(cFileLocations::RecentUnitsFilePath()).removeRecursively();
        // removeRecursively deals with a folder at this path and remove with a plain file. Each
        // test therefore starts without a recent list unless it writes one.
        QFile::remove(cFileLocations::RecentUnitsFilePath());
        // Contains and Count look at the messages gathered so far, so those of earlier rows must
        // go.
        mLogger->Clear();
    }

    // Replaces the finder after every test, because units announced in one row would otherwise
    // still be found in the next and upset its counts. The manager goes first, since its unit
    // lists are built from the finder.
    void cleanup()
    {
        mManager.reset();
        gMultiUnitFinder->StopFindingAllUnits();
        delete gMultiUnitFinder;
        gMultiUnitFinder = new cMultiUnitFinder(nullptr, 0, 0, false);
        gMultiUnitFinder->StartFindingUnits(QStringLiteral("Tamarind Find"), false);
    }

    void cleanupTestCase()
    {
        mManager.reset();
        delete gMultiUnitFinder;
        gMultiUnitFinder = nullptr;
        // No event loop runs any more at this point, so objects waiting for deleteLater are
        // deleted here by hand, while the registry still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mRegistry.reset();
    }

    // The version is the first number, a point and the other two: "1", "0", "3" become 1.03. Text
    // from which it cannot be taken gives 0.0X, and a revision that cannot be taken gives an empty
    // string.
    void versionOfInformation_data()
    {
        QTest::addColumn<QString>("information");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("revision");

        QTest::newRow("1.03 with a revision") << Information("1", "0", "3", "62957") << "1.03" << "62957";
        QTest::newRow("1.02") << Information("1", "0", "2", "7") << "1.02" << "7";
        QTest::newRow("empty revision") << Information("1", "0", "3", "") << "1.03" << "";
        // The two values are read independently: a missing or unfinished revision leaves the
        // version intact. In the next row the digits 12 have no closing quote, so they are dropped
        // and not returned in part.
        QTest::newRow("no revision marker") << "{\"V\":[\"1\",\"0\",\"3\"], \"N\":\"Unit\"}" << "1.03" << "";
        QTest::newRow("revision without closing quote") << "{\"V\":[\"1\",\"0\",\"3\"], \"REV\":\"12" << "1.03"
                                                        << "";
        // The text breaks off before the third number, so no part of the version is used.
        QTest::newRow("15 characters") << "{\"V\":[\"1\",\"0\"," << "0.0X" << "";
        QTest::newRow("empty") << "" << "0.0X" << "";
        // The marker and its value are complete, but a marker at the very start of the text does
        // not count, and the revision stays empty.
        QTest::newRow("marker at the start") << "\"REV\":\"5\"" << "0.0X" << "";
    }
    void versionOfInformation()
    {
        QFETCH(QString, information);
        QFETCH(QString, version);
        QFETCH(QString, revision);
        QCOMPARE(cSystemManager::VersionFromInformation(information), version);
        QCOMPARE(cSystemManager::RevisionFromInformation(information), revision);
    }

    // Each row gives the recent names and the announced ones, then the three lists expected:
    // recent and found, found but not recent, recent but not found.
    void unitLists_data()
    {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("availableRecent");
        QTest::addColumn<QStringList>("excludingRecent");
        QTest::addColumn<QStringList>("unavailableRecent");

        QTest::newRow("nothing found") << QStringList{"A", "B"} << QStringList() << QStringList()
                                       << QStringList() << QStringList{"A", "B"};
        QTest::newRow("recent unit appears") << QStringList{"A", "B"} << QStringList{"B", "C"}
                                             << QStringList{"B"} << QStringList{"C"} << QStringList{"A"};
        // A recent name is matched by one unit only. The first A goes to the recent list, and the
        // second, announced from another address, goes to the other list, so no unit appears in
        // both.
        QTest::newRow("same name twice") << QStringList{"A"} << QStringList{"A", "A"} << QStringList{"A"}
                                         << QStringList{"A"} << QStringList();
        QTest::newRow("recent names are case-sensitive") << QStringList{"a"} << QStringList{"A"} << QStringList()
                                                         << QStringList{"A"} << QStringList{"a"};
    }
    void unitLists()
    {
        QFETCH(QStringList, recent);
        QFETCH(QStringList, found);
        QFETCH(QStringList, availableRecent);
        QFETCH(QStringList, excludingRecent);
        QFETCH(QStringList, unavailableRecent);

        WriteRecentUnits(recent);
        MakeManager();
        // The spy is attached after the manager is made, so that only signals caused by the
        // announcements are counted.
        QSignalSpy unavailableChanged(mManager.get(), &cSystemManager::unavailableRecentUnitsChanged);
        for (int i = 0; i < found.size(); ++i)
            gMultiUnitFinder->AnnouncementReceived(Announcement(found[i], Information("1", "0", "3", "1")),
                                                   QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)));
        QCOMPARE(Names(mManager->availableRecentUnits()), availableRecent);
        QCOMPARE(Names(mManager->availableUnitsExcludingRecent()), excludingRecent);
        QCOMPARE(mManager->unavailableRecentUnits(), unavailableRecent);
        // This list holds every found unit, whether recent or not, and repeated names as well.
        QCOMPARE(mManager->availableUnitsForConnection()->count(), found.size());
        // The signal comes once per announcement, even when the list stays the same: in the second
        // row C is not a recent unit, yet two signals are expected for B and C.
        QCOMPARE(unavailableChanged.count(), found.size());
    }

    // A unit needs an update when its version differs from 1.03, in either direction: 1.04 is
    // marked just as the unreadable 0.0X is.
    void foundUnitNeedsUpdate_data()
    {
        QTest::addColumn<QString>("information");
        QTest::addColumn<bool>("requiresUpdate");
        QTest::addColumn<QString>("shown");
        // The revision follows the version without a separator: 1.03 and 62957 are shown as
        // V1.0362957. With an empty revision, as in the next row, only the version is shown.
        QTest::newRow("1.03") << Information("1", "0", "3", "62957") << false << "U (V1.0362957)";
        QTest::newRow("1.04") << Information("1", "0", "4", "") << true << "U (V1.04)";
        QTest::newRow("short text") << "{}" << true << "U (V0.0X)";
    }
    void foundUnitNeedsUpdate()
    {
        QFETCH(QString, information);
        QFETCH(bool, requiresUpdate);
        QFETCH(QString, shown);
        MakeManager();
        gMultiUnitFinder->AnnouncementReceived(Announcement("U", information), QHostAddress("127.0.0.2"));
        QCOMPARE(mManager->availableUnitsForConnection()->count(), 1);
        QObject* unit = mManager->availableUnitsForConnection()->get(0);
        QCOMPARE(unit->property("requiresUpdate").toBool(), requiresUpdate);
        QCOMPARE(unit->property("unitNameAndVersion").toString(), shown);
    }

    // The connected name goes to the front, its other copies are removed, the rest keep their
    // order, and the list is cut to ten names.
    void recentUnitsFile_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("connected");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("first") << QStringList() << "A" << QStringList{"A"};
        QTest::newRow("front unchanged") << QStringList{"A", "B"} << "A" << QStringList{"A", "B"};
        QTest::newRow("moves to the front") << QStringList{"A", "B", "C"} << "C" << QStringList{"C", "A", "B"};
        // Both copies of B are taken out before B is put in front, which leaves B, A.
        QTest::newRow("duplicates go") << QStringList{"A", "B", "B"} << "B" << QStringList{"B", "A"};
        // U1 to U10 fill the list. New takes the front, U1 to U9 move down one place and U10 drops
        // out.
        QTest::newRow("eleventh pushes the oldest") << Numbered("U", 10) << "New"
                                                    << (QStringList{"New"} + Numbered("U", 9));
        // Loading does not shorten the list, so all twelve names are there at first. Moving U2 to
        // the front cuts it to ten: U2, U1, then U3 to U10, the part that mid(2) leaves. U11 and
        // U12 are gone.
        QTest::newRow("twelve lines cut on the next move") << Numbered("U", 12) << "U2"
                                                           << (QStringList{"U2", "U1"} + Numbered("U", 10).mid(2));
        // An empty line is neither skipped on loading nor dropped on saving; it keeps its place
        // among the names.
        QTest::newRow("empty lines are names") << QStringList{"A", "", "B"} << "B" << QStringList{"B", "A", ""};
    }
    void recentUnitsFile()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, connected);
        QFETCH(QStringList, after);

        WriteRecentUnits(before);
        const QByteArray original = RecentUnitsFile();
        MakeManager();
        // Shows that the file was loaded exactly as written, duplicates and surplus lines
        // included, before the update changes anything.
        QCOMPARE(mManager->lastConnectedUnits(), before);
        mManager->UpdateLastConnected(connected);
        QCOMPARE(mManager->lastConnectedUnits(), after);
        QByteArray expected;
        for (const QString& name : after)
            expected += name.toLatin1() + "\n";
        QCOMPARE(RecentUnitsFile(), expected);
        // Only the row whose connected unit is already in front gets here; its file must hold the
        // same bytes as before.
        if (before == after)
            QCOMPARE(RecentUnitsFile(), original);
        // No unit has been announced in this test, so every recent name counts as unavailable and
        // the order carries over.
        QCOMPARE(mManager->unavailableRecentUnits(), after);
    }

    // Removing a name takes out all its copies: A, B, A becomes B. The signal count of 2 is one
    // for the removal and one for the clearing, not one for each copy.
    void removeAndClearRecentUnits()
    {
        WriteRecentUnits({"A", "B", "A"});
        MakeManager();
        QSignalSpy changed(mManager.get(), &cSystemManager::lastConnectedUnitsChanged);
        mManager->removeRecentUnit("A");
        QCOMPARE(mManager->lastConnectedUnits(), QStringList{"B"});
        QCOMPARE(RecentUnitsFile(), QByteArray("B\n"));
        mManager->clearRecentUnits();
        QVERIFY(mManager->lastConnectedUnits().isEmpty());
        QVERIFY(mManager->unavailableRecentUnits().isEmpty());
        QCOMPARE(RecentUnitsFile(), QByteArray());
        QCOMPARE(changed.count(), 2);
    }

    // Two ways to make saving fail are crossed with the three operations that save. The last
    // column tells whether the main dialog is expected: yes for removing and clearing, no for
    // recording a connection.
    void recentUnitsNotWrittenStayAsTheyWere_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("told");
        QTest::newRow("full volume, connected") << "volume" << "connect" << false;
        QTest::newRow("full volume, removed") << "volume" << "remove" << true;
        QTest::newRow("folder in its place, connected") << "folder" << "connect" << false;
        QTest::newRow("folder in its place, cleared") << "folder" << "clear" << true;
    }
    // A list not written leaves the file and the list in memory as they
    // were; a change the user asked for says so in the main dialog, the
    // record of a connection on the error indicator only.
    void recentUnitsNotWrittenStayAsTheyWere()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, action);
        QFETCH(bool, told);
        const QString path = cFileLocations::RecentUnitsFilePath();
        const QString folder = QFileInfo(path).absolutePath();
        std::unique_ptr<cFullVolume> volume;
        // The volume has to be there before the list is written, so that the list and the later
        // attempt to save share the same limited space.
        if (refusal == "volume") {
            volume = std::make_unique<cFullVolume>(folder, 64 * 1024);
            QVERIFY2(volume->Holds(), volume->Why());
        }
        const QStringList units{"A", "B"};
        WriteRecentUnits(units);
        const QByteArray original = RecentUnitsFile();
        MakeManager();
        if (volume) {
            // Filled only after the list has been written and loaded. Filled earlier, it would
            // hinder the preparation and not the save under test.
            QVERIFY(volume->Fill(0));
        } else {
            // A folder that bears the file's name cannot be opened for writing. The manager has
            // loaded the list by now, so only the save is affected.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        }
        // Taken just before the operation, hidden entries included, so that the comparison further
        // down reveals a temporary file left behind by the failed save.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QSignalSpy dialog(mManager.get(), &cSystemManager::showMainDialogSignal);
        QSignalSpy changed(mManager.get(), &cSystemManager::lastConnectedUnitsChanged);

        if (action == "connect")
            mManager->UpdateLastConnected("C");
        else if (action == "remove")
            mManager->removeRecentUnit("A");
        else
            mManager->clearRecentUnits();

        QCOMPARE(mManager->lastConnectedUnits(), units);
        QCOMPARE(mManager->unavailableRecentUnits(), units);
        // The signal must not be sent when the save fails, since listeners would be told of a
        // change that did not happen.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(dialog.count(), told ? 1 : 0);
        if (told)
            QCOMPARE(dialog.first().at(0).toString(), QString("Unable to save the recent units list"));
        // The log names the path in all rows, also in those where no dialog is shown.
        QVERIFY(mLogger->Contains(path.toStdString()));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        if (volume) {
            QCOMPARE(RecentUnitsFile(), original);
            // Read back the same at the next start.
            MakeManager();
            QCOMPARE(mManager->lastConnectedUnits(), units);
        } else {
            // With a folder in the way it is the opening that fails, which the log says in its own
            // words. On the full volume only the path is checked.
            QVERIFY(mLogger->Contains("Could not open file"));
            // rmdir removes a folder only if it is empty, so this also shows that nothing was
            // written into it.
            QVERIFY(QDir().rmdir(path));
        }
    }

    // Indexes 0 to 7 have a colour of their own. From 8 on the lookup is refused, which gives the
    // colour of index 0 with white as its contrast and a log entry. Only the light grey of index 7
    // has black as its contrast.
    void colours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("contrast");
        QTest::addColumn<bool>("refused");
        const QColor white(Qt::white);
        QTest::newRow("0") << 0 << QColor(50, 50, 50) << white << false;
        QTest::newRow("1") << 1 << QColor(116, 0, 0) << white << false;
        QTest::newRow("2") << 2 << QColor(0, 78, 0) << white << false;
        QTest::newRow("3") << 3 << QColor(110, 110, 0) << white << false;
        QTest::newRow("4") << 4 << QColor(0, 99, 150) << white << false;
        QTest::newRow("5") << 5 << QColor(61, 34, 134) << white << false;
        QTest::newRow("6") << 6 << QColor(22, 114, 114) << white << false;
        QTest::newRow("7") << 7 << QColor(220, 220, 220) << QColor(Qt::black) << false;
        QTest::newRow("8") << 8 << QColor(50, 50, 50) << white << true;
        QTest::newRow("255") << 255 << QColor(50, 50, 50) << white << true;
    }
    void colours()
    {
        QFETCH(int, index);
        QFETCH(QColor, colour);
        QFETCH(QColor, contrast);
        QFETCH(bool, refused);
        MakeManager();
        // Messages from making the manager are dropped, so the count covers the two lookups below.
        mLogger->Clear();
        QCOMPARE(mManager->colourForIndex(static_cast<UBYTE>(index)), colour);
        QCOMPARE(mManager->contrastColourForIndex(static_cast<UBYTE>(index)), contrast);
        // Each of the two lookups reports a refused index for itself, hence 2 and not 1.
        QCOMPARE(mLogger->Count("Invalid colour index requested"), refused ? 2 : 0);
    }

    // An address needs exactly four numbers of one to three digits. The first three may go up to
    // 255, the last only to 254, and zero is allowed throughout.
    void ipAddressValidator_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("last 254") << "192.168.1.254" << true;
        QTest::newRow("zeros") << "10.0.0.0" << true;
        QTest::newRow("leading zeros") << "192.168.001.010" << true;
        QTest::newRow("255 inside") << "255.255.255.0" << true;
        QTest::newRow("last 255") << "192.168.1.255" << false;
        QTest::newRow("three numbers") << "192.168.1" << false;
        QTest::newRow("five numbers") << "192.168.1.1.1" << false;
        QTest::newRow("256") << "256.1.1.1" << false;
        // The value 192 would be in range, but the leading zero makes four digits. 001 and 010
        // pass because they stay within three.
        QTest::newRow("four digits") << "0192.168.1.1" << false;
        // The text is not trimmed before the check, so a single blank at the end is enough to
        // refuse it.
        QTest::newRow("blank after") << "10.0.0.1 " << false;
        QTest::newRow("letters") << "a.b.c.d" << false;
        QTest::newRow("empty") << "" << false;
    }
    void ipAddressValidator()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        MakeManager();
        QCOMPARE(mManager->isIPAddressValid(address), valid);
    }

    // A name has 1 to 16 characters and contains neither a slash nor a backslash; blanks are
    // allowed. Unit names and IP controller names are held to the same rules.
    void nameValidators_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("16") << QString(16, 'x') << true;
        QTest::newRow("1") << "x" << true;
        QTest::newRow("17") << QString(17, 'x') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "Hall/A" << false;
        QTest::newRow("backslash") << "Hall\\A" << false;
        QTest::newRow("blanks") << "Hall A" << true;
    }
    void nameValidators()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        MakeManager();
        QCOMPARE(mManager->isUnitNameValid(name), valid);
        QCOMPARE(mManager->isIPControllerNameValid(name), valid);
    }

    // Offsets are in seconds, negative when the unit is behind. A difference of 120 s is still
    // accepted and 121 s is not, whichever clock is ahead.
    void clockCheck_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("syncNeeded");
        QTest::newRow("same") << 0 << false;
        QTest::newRow("120 s behind") << -120 << false;
        QTest::newRow("121 s behind") << -121 << true;
        QTest::newRow("121 s ahead") << 121 << true;
        // The time of day is the same here, so this row passes only if the date is part of the
        // comparison.
        QTest::newRow("a day behind") << -86400 << true;
    }
    void clockCheck()
    {
        QFETCH(int, offset);
        QFETCH(bool, syncNeeded);
        MakeManager();
        QSignalSpy needed(mManager.get(), &cSystemManager::unitTimeSyncNeededSignal);
        // The unit reports whole seconds; the check counts whole seconds
        // from now, so the unit time is taken on a second boundary.
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        const QDateTime unit = now.addSecs(offset);
        mManager->CheckUnitTimeAutoSync(unit.date().year(), unit.date().month(), unit.date().day(),
                                        unit.time().hour(), unit.time().minute(), unit.time().second());
        QCOMPARE(needed.count(), syncNeeded ? 1 : 0);
        // The log entry and the signal go together: a difference within the limit leaves neither.
        QCOMPARE(mLogger->Contains("Unit time differs from local time by"), syncNeeded);
    }

    // In the check column -1 means valid, a number from 0 up is the zero-based position where
    // reading failed, and -50 means too many bytes. After an error the byte list is empty, without
    // the bytes read before it.
    void byteStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<int>("check");
        const QList<int> noteOn{144, 60, 127};
        QTest::newRow("blanks, lower case") << "90 3c 7f" << noteOn << -1;
        QTest::newRow("commas") << "90,3C,7F" << noteOn << -1;
        // The blank after 3C has already ended that byte, so the comma at position 7 comes
        // unexpectedly. The blank after the first comma, at position 3, does no harm.
        QTest::newRow("blank before a comma") << "90, 3C , 7F" << QList<int>() << 7;
        QTest::newRow("single digits") << "F0,7,F7" << QList<int>{240, 7, 247} << -1;
        QTest::newRow("one digit") << "7" << QList<int>{7} << -1;
        // The second comma stands at position 3 where a digit is due. A single comma at the end,
        // as in a later row, is accepted.
        QTest::newRow("two commas") << "90,,3C" << QList<int>() << 3;
        // The position given is 1, that of the second digit, although it is the third that is one
        // too many.
        QTest::newRow("three digits") << "123" << QList<int>() << 1;
        QTest::newRow("bad first digit") << "G0" << QList<int>() << 0;
        QTest::newRow("bad second digit") << "9G" << QList<int>() << 1;
        QTest::newRow("trailing comma") << "90," << QList<int>{144} << -1;
        QTest::newRow("trailing blanks") << "90  " << QList<int>{144} << -1;
        QTest::newRow("leading blanks") << "  90" << QList<int>{144} << -1;
        // An empty text is valid and means no bytes, so an empty list alone does not show an
        // error; the check value does.
        QTest::newRow("empty") << "" << QList<int>() << -1;
        QTest::newRow("blanks only") << "   " << QList<int>() << -1;
        QTest::newRow("comma first") << ",90" << QList<int>() << 0;
        QTest::newRow("non-Latin character") << QString::fromUtf8("9\u00e9") << QList<int>() << 1;
        QList<int> fifty;
        QStringList fiftyText;
        // The bytes are written in hexadecimal without padding, from 0 to 31, so the first sixteen
        // have a single digit each.
        for (int i = 0; i < 50; ++i) {
            fifty << i;
            fiftyText << QString::number(i, 16);
        }
        QTest::newRow("50 bytes") << fiftyText.join(' ') << fifty << -1;
        // Fifty bytes are the limit. One more, FF, refuses the whole text instead of cutting it to
        // fifty.
        QTest::newRow("51 bytes") << (fiftyText + QStringList{"FF"}).join(',') << QList<int>() << -50;
    }
    void byteStrings()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, bytes);
        QFETCH(int, check);
        MakeManager();
        // MIDI and custom IP texts follow the same rules, so each row serves both pairs of
        // functions.
        QCOMPARE(mManager->convertMIDIFromQString(text), bytes);
        QCOMPARE(mManager->convertCustomIPFromQString(text), bytes);
        QCOMPARE(mManager->verifyMIDIFromQString(text), check);
        QCOMPARE(mManager->verifyCustomIPMessageFromQString(text), check);
        // The convert operation leaves a valid text's error untouched.
        int error = 99;
        cSystemManager::convertMIDIOrCustomIPFromQStringWithError(text, true, error);
        QCOMPARE(error, check == -1 ? 99 : check);
    }

    // Each byte is written as two upper-case digits with commas between them, so 5 becomes 05. An
    // empty list gives an empty text.
    void byteStringWriter_data()
    {
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("note on and a small byte") << QList<int>{144, 60, 127, 5} << "90,3C,7F,05";
        QTest::newRow("zero and 255") << QList<int>{0, 255} << "00,FF";
        QTest::newRow("empty") << QList<int>() << "";
    }
    void byteStringWriter()
    {
        QFETCH(QList<int>, bytes);
        QFETCH(QString, text);
        MakeManager();
        QCOMPARE(mManager->convertMIDIOrCustomIPToQString(bytes), text);
        // Reading the text back must give the same bytes. The other direction does not hold for
        // the text itself, because the reader also takes blanks, lower case and single digits.
        QCOMPARE(mManager->convertMIDIFromQString(text), bytes);
    }

    // A fresh account has no documents folder: the file dialogs would list
    // the working folder, so asking for it makes it.
    void documentsFolderIsMade()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Has to stay ahead of the removal below: if the folder lies outside the home folder, the
        // test ends here and nothing is deleted.
        QVERIFY(documents.startsWith(QDir::homePath()));
        QDir(documents).removeRecursively();
        if (!mManager)
            mManager.reset(new cSystemManager(0));
        const QUrl folder = mManager->documentsFolder();
        QCOMPARE(folder, QUrl::fromLocalFile(documents));
        QVERIFY(QFileInfo(documents).isDir());
        // The second call finds the folder already made and must give the same answer.
        QCOMPARE(mManager->documentsFolder(), folder);
    }

    // The pages show a chosen file by its name; its folder stays out.
    void fileNameForQUrl_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("file") << QUrl::fromLocalFile("/home/user/Documents/show1.cfg") << "show1.cfg";
        // The name is returned decoded, with a blank where the URL has %20.
        QTest::newRow("blanks, escaped") << QUrl("file:///tmp/new%20keys/unit%20key.pem") << "unit key.pem";
        QTest::newRow("firmware") << QUrl::fromLocalFile("/media/stick/Firmware.tar.xz") << "Firmware.tar.xz";
        QTest::newRow("none") << QUrl() << "";
        // The path ends in a file name, but the URL is not a local file, so the result is empty.
        QTest::newRow("not a file") << QUrl("https://example.com/a.pem") << "";
    }
    void fileNameForQUrl()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, name);
        MakeManager();
        QCOMPARE(mManager->fileNameForQUrl(url), name);
    }

    // Without a connection the lookups give null even for index 0, the lists are empty and the
    // counts are zero, so callers have to check before use. The updater and the crossover graph
    // are the exceptions: they exist from the start.
    void accessorsWithoutConnection()
    {
        MakeManager();
        QVERIFY(!mManager->inputChannelBackend(0));
        QVERIFY(!mManager->zoneChannelBackend(0));
        QVERIFY(!mManager->zoneInputCrossBackend(3, 5));
        QVERIFY(!mManager->zoneZoneCrossBackend(0, 0));
        QVERIFY(!mManager->groupBackend(0));
        QVERIFY(mManager->inputChannelBackendsNoRHS().isEmpty());
        QVERIFY(mManager->zoneChannelBackendsNoRHS().isEmpty());
        QCOMPARE(mManager->connectedUnitIPAddress(), QString());
        QVERIFY(!mManager->connectedUnitDHCPEnabled());
        QVERIFY(!mManager->psu1Good());
        QCOMPARE(mManager->numberOfZones(), 0);
        QCOMPARE(mManager->monitorPointInfo(), QString());
        QCOMPARE(mManager->version(), QString("V1.03 - Rev. 62957"));
        QVERIFY(mManager->updaterBackend());
        QVERIFY(mManager->xoverGraphBackend());
        // Nothing to disconnect, nothing to monitor, nothing sent.
        mManager->disconnectFromUnit();
        // These calls can arrive from a page at any time. Without a connection they must return
        // quietly and leave the state at NOT_CONNECTED.
        mManager->monitorInputPoint(0, 1);
        mManager->changeUnitName("X");
        mManager->requestUnitRestart();
        QCOMPARE(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED));
    }

    void keyTracking()
    {
        MakeManager();
        QSignalSpy shift(mManager.get(), &cSystemManager::shiftKeyDownChanged);
        QSignalSpy control(mManager.get(), &cSystemManager::controlKeyDownChanged);
        QObject target;
        QEvent event(QEvent::User);
        // No key is held on the offscreen platform: nothing changes, and
        // the event is never consumed.
        QVERIFY(!mManager->eventFilter(&target, &event));
        QCOMPARE(shift.count(), 0);
        QCOMPARE(control.count(), 0);
        QVERIFY(!mManager->shiftKeyDown());
    }

    void unitNameTooLongIsRefused()
    {
        MakeManager();
        QSignalSpy status(mManager.get(), &cSystemManager::connectionStatusChanged);
        // A name of 24 characters is refused before the attempt begins: no discovery object is
        // made, the manager does not become busy and no status signal is sent. The log entry is
        // the only trace.
        mManager->connectToUnit(QString(24, 'u'), "Admin", "");
        QCOMPARE(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED));
        QVERIFY(!mManager->DiscoveryObject());
        QVERIFY(!mManager->isBusy());
        QCOMPARE(status.count(), 0);
        QVERIFY(mLogger->Contains("refused"));
    }

    // The manager's property types resolve by the names QML and queued
    // signals use.
    void propertyTypesRegistered()
    {
        const QMetaObject& meta = cSystemManager::staticMetaObject;
        // Starting at propertyOffset leaves out the properties inherited from the base class, so
        // only those the manager declares itself are checked.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            QVERIFY2(property.userType() != QMetaType::UnknownType, property.name());
            // Looks the type up again by its written name. A type can have an id and still not be
            // found under the name the property uses, for instance when it was registered under
            // another spelling.
            QVERIFY2(QMetaType::type(property.typeName()) != QMetaType::UnknownType, property.typeName());
        }
    }
};

ZRM_TEST_MAIN(tst_SystemManager)

} // namespace ZRM_TOPIC

#include "tst_systemmanager.moc"
