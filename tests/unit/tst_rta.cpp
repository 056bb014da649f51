// The analyser's band filters: which table row each section of the four
// units holds, and the words written for a row.
#include "UnitTestSupport.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cRTAControl.h"
#include "audio/cUSBManager.h"
#include "TestMain.h"

#include <QtTest>

#include <map>

namespace ZRM_TOPIC
{

class tst_RTA : public QObject
{
    Q_OBJECT
private slots:
    void sixtyFourSections();
    void rows_data();
    void rows();
};

namespace {

struct sFixture {
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAMonitorProc mMonitor{&mDriver};
    // Every word written by InitaliseRTA, by address.
    std::map<int, ULONG> mWords;
    int mCount = 0;

    sFixture()
    {
        mDriver.USBStart();
        mDevice.ClearPackets();
        cRTAControl::InitaliseRTA(&mMonitor);
        mDriver.USBStart();
        for (const sFDSPWrite& w : DecodeFDSPBatches(mDevice.Packets())) {
            if (w.mProcessor != FDSP_MONITOR_PROCESSOR)
                continue;
            mWords[w.mAddress] = w.mWord;
            ++mCount;
        }
    }
};

// trunc(x x 2^30) + 127 as the coefficient writer leaves it.
ULONG Word(double x, bool first)
{
    const ULONG w = ULONG(SLONG(x * 1073741824.0) + 127) & ~0xFu;
    return first ? (w | 1) : w;
}

} // namespace

void tst_RTA::sixtyFourSections()
{
    sFixture f;
    QCOMPARE(f.mCount, 64 * 5);
    QCOMPARE(int(f.mWords.size()), 64 * 5);
    for (int unit = 0; unit < 4; ++unit)
        for (int section = 0; section < 16; ++section) {
            const int address = unit * 256 + 5 * section + 14;
            // A section start at the first word of every section.
            QCOMPARE(f.mWords.at(address) & 0xF, ULONG(1));
            QCOMPARE(f.mWords.at(address + 1), ULONG(0));
        }
}

void tst_RTA::rows_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("section");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("c1");
    QTest::addColumn<double>("c2");
    // Row 4 (50 Hz), row 31 (the repeat of 20 kHz), row 8 (125 Hz), row 0.
    QTest::newRow("unit 1 section 0") << 1 << 0 << 0.000563905 << 1.998861487 << -0.998872191;
    QTest::newRow("unit 3 section 15") << 3 << 15 << 0.186727862 << 0.400722465 << -0.626544277;
    QTest::newRow("unit 0 section 4") << 0 << 4 << 0.001408571 << 1.99711602 << -0.997182858;
    QTest::newRow("unit 2 section 0") << 2 << 0 << 0.000225638 << 1.99954701 << -0.999548724;
    QTest::newRow("unit 1 section 4 (row 20, 2k)") << 1 << 4 << 0.022074464 << 1.939115654 << -0.955851072;
}

void tst_RTA::rows()
{
    QFETCH(int, unit);
    QFETCH(int, section);
    QFETCH(double, g);
    QFETCH(double, c1);
    QFETCH(double, c2);
    sFixture f;
    const int a = unit * 256 + 5 * section + 14;
    QCOMPARE(f.mWords.at(a), Word(-g, true));
    QCOMPARE(f.mWords.at(a + 1), ULONG(0));
    QCOMPARE(f.mWords.at(a + 2), Word(g, false));
    QCOMPARE(f.mWords.at(a + 3), Word(c2, false));
    QCOMPARE(f.mWords.at(a + 4), Word(c1, false));
}

ZRM_TEST_GUILESS_MAIN(tst_RTA)

} // namespace ZRM_TOPIC

#include "tst_rta.moc"
