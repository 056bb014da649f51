/*
 * Checks the index cNonLinearLookup finds for a 16-bit word in an ascending table. Hand-picked
 * words go to a four-entry table, then every possible word is compared with std::lower_bound on
 * 256 entries. The second constructor argument is the last valid index, not the number of entries.
 * A table out of order need only give an index in range, and its faulty neighbours are read from
 * what Diagnose logs.
 */
#include "TBNetTestSupport.h"
#include "cNonLinearLookup.h"
#include "TestMain.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace ZRM_TOPIC
{

static const UWORD FOUR_STEPS[] = {0, 10, 20, 30};

class tst_NonLinearLookup : public QObject
{
    Q_OBJECT

private slots:
    void positionOfAWord_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::newRow("on an entry") << 10 << 1;
        // The result is the first entry not below the word: 15 lies between 10 (index 1) and 20
        // (index 2) and gives 2.
        QTest::newRow("between entries") << 15 << 2;
        QTest::newRow("below the second") << 5 << 1;
        QTest::newRow("first entry") << 0 << 0;
        QTest::newRow("last entry") << 30 << 3;
        // No entry reaches 65535, so the last index stands in.
        QTest::newRow("top word") << 65535 << 3;
    }

    void positionOfAWord()
    {
        QFETCH(int, value);
        const cNonLinearLookup lookup(FOUR_STEPS, 3);
        QTEST(int(lookup.GetIndex(UWORD(value))), "position");
    }

    void singleEntryTableAlwaysGivesZero()
    {
        // The pointer starts at the entry 20 and the last index is 0, so the table is that single
        // entry.
        const cNonLinearLookup lookup(FOUR_STEPS + 2, 0);
        for (int value : {0, 19, 20, 21, 65535})
            QCOMPARE(int(lookup.GetIndex(UWORD(value))), 0);
    }

    void fullTableMatchesLowerBound()
    {
        // A strictly ascending law of 256 words from 0 to 0x8A00, steeper at
        // the top like a fader's.
        UWORD table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = UWORD(i * 20 + (i * i * i) / 600);
        // The formula gives 32,391 at index 254, so 0x8A00 (35,328) keeps the law ascending.
        table[255] = 0x8A00;
        // With greater_equal, equal neighbours count as a find too; reaching the end proves the
        // table strictly ascending.
        QVERIFY(std::adjacent_find(table, table + 256, std::greater_equal<UWORD>()) == table + 256);
        const cNonLinearLookup lookup(table, 255);
        for (int value = 0; value <= 0xFFFF; ++value) {
            const UWORD* found = std::lower_bound(table, table + 256, UWORD(value));
            const int expected = found == table + 256 ? 255 : int(found - table);
            if (int(lookup.GetIndex(UWORD(value))) != expected)
                QFAIL(qPrintable(QStringLiteral("value %1: %2, expected %3")
                                     .arg(value)
                                     .arg(lookup.GetIndex(UWORD(value)))
                                     .arg(expected)));
        }
    }

    void unorderedTableEndsInRangeAndIsDiagnosed()
    {
        static const UWORD unordered[] = {50, 10, 40, 40, 30, 90};
        const cNonLinearLookup lookup(unordered, 5);
        for (int value = 0; value <= 100; ++value)
            QVERIFY(lookup.GetIndex(UWORD(value)) <= 5);

        cRecordingLogger logger;
        lookup.Diagnose();
        QVERIFY(logger.Contains("Index: 0 >= 1  --  Value: 50 >= 10"));
        // Equal neighbours are reported as well as falling ones, hence three records for this
        // table.
        QVERIFY(logger.Contains("Index: 2 >= 3  --  Value: 40 >= 40"));
        QVERIFY(logger.Contains("Index: 3 >= 4  --  Value: 40 >= 30"));
        QCOMPARE(logger.Records().size(), size_t(3));

        logger.Clear();
        cNonLinearLookup(FOUR_STEPS, 3).Diagnose();
        QVERIFY(logger.Records().empty());
    }
};

ZRM_TEST_APPLESS_MAIN(tst_NonLinearLookup)

} // namespace ZRM_TOPIC

#include "tst_nonlinearlookup.moc"
