// Request paths of the custom-controller server resolved into (object,
// parameter) pairs under configurations built here, and the catalogue of
// request patterns.
#include "TBNetTestSupport.h"
#include "midi/cConfigManagerTamarind.h"
#include "midi/cSceneNames.h"
#include "TestMain.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <regex>

namespace ZRM_TOPIC
{

using namespace CustomController;

namespace
{
// One mixer set-up as a test states it: how many zones there are and which channels are linked in
// stereo. Links are given by pair number, so pair p covers channels 2p and 2p + 1.
struct sConfiguration {
    int mZones;
    QList<int> mInputPairs;
    QList<int> mZonePairs;
};

// Overwrites the zone count and both flags of each pair, so the result depends only on `wanted`
// and not on what the configuration held before.
void Apply(const sConfiguration& wanted, cMixerConfiguration& configuration)
{
    *configuration.mNumberOfZones = UBYTE(wanted.mZones);
    // Runs over all pair numbers, not just the listed ones, because an unlisted pair has to be
    // cleared. With mInputPairs = {2}, input flag 2 becomes true and the other input flags false.
    for (int pair = 0; pair < cMixerConfigurationBase::NUMBER_OF_PAIRS; ++pair) {
        configuration.mInputStereoPairs[pair] = wanted.mInputPairs.contains(pair);
        configuration.mZoneStereoPairs[pair] = wanted.mZonePairs.contains(pair);
    }
}

// "name:0xNNNN" per pair, in order.
QStringList Show(const cConfigManager::tNameParamList& pairs)
{
    // Parameters are padded to four hexadecimal digits and only those digits are upper-cased, so
    // the "0x" stays as written and a parameter of 0 shows as 0x0000. The order of the pairs is
    // kept, so comparing two shown lists compares their order too.
    QStringList shown;
    for (const auto& pair : pairs)
        shown << QString::fromStdString(pair.first) + ":0x"
                     + QString("%1").arg(pair.second, 4, 16, QChar('0')).toUpper();
    return shown;
}

// What Show() makes of a refused path: one pair with an empty name and parameter 0, not an empty
// list.
const QStringList FAILED = {":0x0000"};
} // namespace

// The logger, registry scope and scene names are made once and shared by the tests, while each
// test that resolves paths builds its own mixer configuration. Qt Test pairs resolve() with
// resolve_data() by name and runs it once per row.
class tst_CCPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void resolve_data();
    void resolve();
    void catalogue();
    void resolvingCatalogueRows();

private:
    // Keeps what was logged across rows, which is why resolve() clears it before each path.
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRegistryScope> mScope;
    // Handed to the resolver with each path, in resolve() and in resolvingCatalogueRows().
    std::unique_ptr<cSceneNames> mSceneNames;
};

void tst_CCPaths::initTestCase()
{
    // The registry scope is in place before the scene names are constructed, and the logger before
    // both.
    mLogger.reset(new cRecordingLogger);
    mScope.reset(new cRegistryScope);
    mSceneNames.reset(new cSceneNames(nullptr));
}

void tst_CCPaths::cleanupTestCase()
{
    // Released in the reverse order of construction, so each object outlives those made after it.
    mSceneNames.reset();
    mScope.reset();
    mLogger.reset();
}

// A row streams its values in the order of these columns, and resolve() fetches them by the same
// names and types. A new column therefore needs a value in each row and a matching QFETCH.
void tst_CCPaths::resolve_data()
{
    // Numbers in a path count from 0 and are added to a base for the family and channel kind:
    // mute/zone/10 expects 0x7180 + 10 = 0x718A. Numbers inside object names count from 1, so
    // sourcesel/0 expects Controller 01 and sourcesel/63 Controller 64.
    QTest::addColumn<QString>("path");
    // Limits the zone numbers a path may use: with 16 zones, 0 to 15 are valid and mute/zone/16 is
    // refused. The sourcesel/63 row has only 4 zones and still resolves, so sources are not
    // bounded by the zone count.
    QTest::addColumn<int>("zones");
    // Naming the odd channel of a linked pair resolves to the even one: with pair 2 linked,
    // mute/ip/5 expects 0x7084, and without the link 0x7085.
    QTest::addColumn<QList<int>>("inputPairs");
    // Zones fold to the even member in the same way, also where a path names two channels:
    // xpmute/ip/5/zone/3 with both links gives 0x4000 + 4 * 64 + 2 = 0x4102. The limiter's object
    // name is an exception, as zone 3 keeps its own "Zone 04". outputBal resolves only when the
    // zone is linked.
    QTest::addColumn<QList<int>>("zonePairs");
    // 0 when the path resolves and 1 when it is refused.
    QTest::addColumn<int>("status");
    // A path may give several pairs, and their order counts. Status 1 can still come with a good
    // first pair, as when channellevel finds the channel's name but no level. Paging skips bad
    // zones: paging/5/x/1/99/4 leaves 0x4000 + 5 * 64 + 1 = 0x4141 and 0x4144, and it is refused
    // only when no zone is left.
    QTest::addColumn<QStringList>("pairs");
    // The log message expected, or empty when no metering message may appear. meter/post/ip/5
    // expects one, but meter/post/ip/99 does not, as an out-of-range channel is refused without a
    // message.
    QTest::addColumn<QString>("trace");

    // Named so that the two pair columns get a value of the exact type QList<int>.
    const QList<int> none;
    const QList<int> in45 = {2};  // inputs 4 and 5
    const QList<int> z23 = {1};   // zones 2 and 3
    // Returns a pointer because a lambda with a deduced return type would drop the reference and
    // try to copy the row object, which cannot be copied. Each row dereferences it to stream its
    // values.
    auto row = [](const char* name) { return &QTest::newRow(name); };

    *row("mute/ip/5 paired") << "mute/ip/5" << 16 << in45 << none << 0 << QStringList{"Mixer:0x7084"} << "";
    *row("mute/ip/5 unpaired") << "mute/ip/5" << 16 << none << none << 0 << QStringList{"Mixer:0x7085"} << "";
    *row("mute/ip/4 paired") << "mute/ip/4" << 16 << in45 << none << 0 << QStringList{"Mixer:0x7084"} << "";
    *row("further elements ignored") << "mute/ip/5/x" << 16 << none << none << 0 << QStringList{"Mixer:0x7085"} << "";
    *row("mute/zone/10") << "mute/zone/10" << 16 << none << none << 0 << QStringList{"Mixer:0x718A"} << "";
    *row("mute/controlgrp/31") << "mute/controlgrp/31" << 16 << none << none << 0 << QStringList{"Mixer:0x729F"} << "";
    *row("mute/ip/64") << "mute/ip/64" << 16 << none << none << 1 << FAILED << "";
    *row("mute/zone/16 of 16") << "mute/zone/16" << 16 << none << none << 1 << FAILED << "";
    *row("mute/controlgrp/32") << "mute/controlgrp/32" << 16 << none << none << 1 << FAILED << "";
    *row("mute/ip/x") << "mute/ip/x" << 16 << none << none << 1 << FAILED << "";
    *row("mute/aux/1") << "mute/aux/1" << 16 << none << none << 1 << FAILED << "";
    *row("mute/ip") << "mute/ip" << 16 << none << none << 1 << FAILED << "";

    *row("levelup/ip/063") << "levelup/ip/063" << 16 << none << none << 0 << QStringList{"Mixer:0x703F"} << "";
    *row("levelup/ip/000063") << "levelup/ip/000063" << 16 << none << none << 1 << FAILED << "";
    *row("levelup/ip/+3") << "levelup/ip/+3" << 16 << none << none << 1 << FAILED << "";
    *row("levelup/ip/ empty") << "levelup/ip/" << 16 << none << none << 1 << FAILED << "";
    *row("leveldown/ip/ 3 blank") << "leveldown/ip/ 3" << 16 << none << none << 1 << FAILED << "";
    *row("faderstart/zone/3 paired") << "faderstart/zone/3" << 16 << none << z23 << 0 << QStringList{"Mixer:0x7102"} << "";
    *row("mainlevel/controlgrp/0") << "mainlevel/controlgrp/0" << 16 << none << none << 0 << QStringList{"Mixer:0x7240"} << "";

    *row("sendlevel/ip/3/ip/5") << "sendlevel/ip/3/ip/5" << 16 << none << none << 1 << FAILED << "";
    *row("sendlevel/zone/3/zone/5") << "sendlevel/zone/3/zone/5" << 16 << none << none << 0 << QStringList{"Mix Mixer:0x20C5"} << "";
    *row("sendlevel/zone/3/ip/5") << "sendlevel/zone/3/ip/5" << 16 << none << none << 0 << QStringList{"Mixer:0x2143"} << "";
    *row("sendlevel/ip/5/zone/3") << "sendlevel/ip/5/zone/3" << 16 << none << none << 0 << QStringList{"Mixer:0x2143"} << "";
    *row("sendlevel/zone/3/ip/256") << "sendlevel/zone/3/ip/256" << 16 << none << none << 1 << FAILED << "";
    *row("sendlevel/ip/x/zone/3") << "sendlevel/ip/x/zone/3" << 16 << none << none << 1 << FAILED << "";
    *row("sendlevel/ip/5/zone") << "sendlevel/ip/5/zone" << 16 << none << none << 1 << FAILED << "";
    *row("xpmute pair bases") << "xpmute/ip/5/zone/3" << 16 << in45 << z23 << 0 << QStringList{"Mixer:0x4102"} << "";
    *row("sendlevelup zone to zone paired") << "sendlevelup/zone/3/zone/3" << 16 << none << z23 << 0 << QStringList{"Mix Mixer:0x2082"} << "";

    *row("outputBal paired") << "outputBal/main/zone/3" << 16 << none << z23 << 0 << QStringList{"Mixer:0x7202"} << "";
    *row("outputBal unpaired") << "outputBal/main/zone/3" << 16 << none << none << 1 << FAILED << "";
    *row("outputBal/zone/3") << "outputBal/zone/3" << 16 << none << z23 << 1 << FAILED << "";

    *row("sourcesel/0") << "sourcesel/0" << 16 << none << none << 0
                        << QStringList{"Source Select Controller 01:0x103F", "Source Select Controller 01:0x1040",
                                       "Source Select Controller 01:0x1015", "Source Select Controller 01:0x1029"}
                        << "";
    *row("sourcesel/63") << "sourcesel/63" << 4 << none << none << 0
                         << QStringList{"Source Select Controller 64:0x103F", "Source Select Controller 64:0x1040",
                                        "Source Select Controller 64:0x1015", "Source Select Controller 64:0x1029"}
                         << "";
    *row("sourcesel/64") << "sourcesel/64" << 16 << none << none << 1 << FAILED << "";

    *row("meter/postpre/ip/5 paired") << "meter/postpre/ip/5" << 16 << in45 << none << 0 << QStringList{"Metering Repeater:0x100D"} << "";
    *row("meter/postlim/zone/3") << "meter/postlim/zone/3" << 16 << none << z23 << 0 << QStringList{"Metering Repeater:0x140B"} << "";
    *row("meter/post/ip/5") << "meter/post/ip/5" << 16 << none << none << 1 << FAILED
                            << "Invalid Metering Source Point for input channel type post";
    *row("meter/postdelay/zone/3") << "meter/postdelay/zone/3" << 16 << none << none << 1 << FAILED
                                   << "Invalid Metering Source Point for mix channel type postdelay";
    *row("meter/post/ip/99") << "meter/post/ip/99" << 16 << none << none << 1 << FAILED << "";
    *row("meter/postpre/aux/1") << "meter/postpre/aux/1" << 16 << none << none << 1 << FAILED << "";

    *row("grmeter/comp/zone/3 paired") << "grmeter/comp/zone/3" << 16 << none << z23 << 0
                                       << QStringList{"Metering Repeater:0x14CA", "Compressor, Zone 03:0x1007"} << "";
    *row("grmeter/limiter/zone/3 paired") << "grmeter/limiter/zone/3" << 16 << none << z23 << 0
                                          << QStringList{"Metering Repeater:0x150B", "Limiter, Zone 04:0x1003"} << "";
    *row("grmeter/gate/ip/5 paired") << "grmeter/gate/ip/5" << 16 << in45 << none << 0
                                     << QStringList{"Metering Repeater:0x11CC", "Gate Input Channel 05:0x1006"} << "";
    *row("grmeter/comp/ip/63") << "grmeter/comp/ip/63" << 16 << none << none << 0
                               << QStringList{"Metering Repeater:0x1247", "Compressor Input Channel 64:0x1007"} << "";
    *row("grmeter/limiter/ip/3") << "grmeter/limiter/ip/3" << 16 << none << none << 1 << FAILED << "";
    *row("grmeter/gate/zone/3") << "grmeter/gate/zone/3" << 16 << none << none << 1 << FAILED << "";

    *row("scenerecall/499") << "scenerecall/499" << 16 << none << none << 0 << QStringList{"Unit Scene Manager:0x1000"} << "";
    *row("scenerecall/500") << "scenerecall/500" << 16 << none << none << 1 << FAILED << "";
    *row("scenerecall") << "scenerecall" << 16 << none << none << 1 << FAILED << "";
    *row("scenename/10") << "scenename/10" << 16 << none << none << 0 << QStringList{"Custom Controller Scene Names:0x100B"} << "";
    *row("ammchactive/63") << "ammchactive/63" << 16 << none << none << 0 << QStringList{"Automatic Mic Mixer:0x1040"} << "";
    *row("amminout/7") << "amminout/7" << 16 << none << none << 0 << QStringList{"Automatic Mic Mixer:0x115A"} << "";
    *row("amminout/8") << "amminout/8" << 16 << none << none << 1 << FAILED << "";
    *row("custmidi/x/y") << "custmidi/x/y" << 16 << none << none << 0 << QStringList{"MIDI Manager:0x1000"} << "";

    *row("channelname/controlgrp/31") << "channelname/controlgrp/31" << 16 << none << none << 0
                                      << QStringList{"Group Channel Name Colour Manager:0x103F",
                                                     "Group Channel Name Colour Manager:0x101F"}
                                      << "";
    *row("channelname/zone/3 paired") << "channelname/zone/3" << 16 << none << z23 << 0
                                      << QStringList{"Zone Channel Name Colour Manager:0x1042",
                                                     "Zone Channel Name Colour Manager:0x1002"}
                                      << "";
    *row("channellevel/gain/ip/5") << "channellevel/gain/ip/5" << 16 << none << none << 1
                                   << QStringList{"Input Channel Name Colour Manager:0x1045", ":0x0000"} << "";
    *row("channellevel/sendlevel/ip/5/zone/40") << "channellevel/sendlevel/ip/5/zone/40" << 16 << none << none << 1
                                                << QStringList{"Input Channel Name Colour Manager:0x1045", ":0x0000"}
                                                << "";
    *row("channellevel/mainlevel/ip/99") << "channellevel/mainlevel/ip/99" << 16 << none << none << 1 << FAILED << "";
    *row("channellevel/mainlevel/zone/3") << "channellevel/mainlevel/zone/3" << 16 << none << none << 0
                                          << QStringList{"Zone Channel Name Colour Manager:0x1043", "Mixer:0x7103"}
                                          << "";
    *row("channellevel/sendlevel/ip/5/zone/3") << "channellevel/sendlevel/ip/5/zone/3" << 16 << none << none << 0
                                               << QStringList{"Input Channel Name Colour Manager:0x1045",
                                                              "Mixer:0x2143"}
                                               << "";
    *row("channellevel/sendlevel/controlgrp/1/zone/3")
        << "channellevel/sendlevel/controlgrp/1/zone/3" << 16 << none << none << 1
        << QStringList{"Group Channel Name Colour Manager:0x1021", ":0x0000"} << "";

    *row("paging/5/x/1/99/4") << "paging/5/x/1/99/4" << 16 << none << none << 0
                              << QStringList{"Mixer:0x4141", "Mixer:0x4144"} << "";
    *row("paging paired zones repeat") << "paging/5/3/2" << 16 << none << z23 << 0
                                       << QStringList{"Mixer:0x4142", "Mixer:0x4142"} << "";
    *row("paging/5/99") << "paging/5/99" << 16 << none << none << 1 << FAILED << "";

    *row("empty") << "" << 16 << none << none << 1 << FAILED << "";
    *row("slash") << "/" << 16 << none << none << 1 << FAILED << "";
    *row("//mute/ip/5") << "//mute/ip/5" << 16 << none << none << 1 << FAILED << "";
    *row("family is case-sensitive") << "Mute/ip/5" << 16 << none << none << 1 << FAILED << "";
}

// Resolves one path under the row's configuration and checks status, pairs and log. The
// out-parameters start with values that a correct call has to replace.
void tst_CCPaths::resolve()
{
    QFETCH(QString, path);
    QFETCH(int, zones);
    QFETCH(QList<int>, inputPairs);
    QFETCH(QList<int>, zonePairs);
    QFETCH(int, status);
    QFETCH(QStringList, pairs);
    QFETCH(QString, trace);

    cMixerConfiguration configuration;
    Apply({zones, inputPairs, zonePairs}, configuration);
    // Without this, the metering message of an earlier row would fail the later rows that expect
    // none.
    mLogger->Clear();
    // Neither 0 nor 1, so a call that leaves the status unwritten fails the comparison.
    UWORD gotStatus = 0xAAAA;
    // The leftover pair must be gone afterwards, which shows that the resolver replaces the list
    // and does not append to it.
    cConfigManager::tNameParamList got = {{"stale", 1}};
    cConfigManagerTamarind::GetNetObjectNameAndParameter(path.toStdString(), gotStatus, got, *mSceneNames,
                                                         configuration);
    QCOMPARE(int(gotStatus), status);
    QCOMPARE(Show(got), pairs);
    // Rows without a trace check for the common start of the message, so a metering complaint of
    // either channel type fails them. Rows with one want the full text exactly once.
    if (trace.isEmpty())
        QVERIFY(!mLogger->Contains("Invalid Metering Source Point"));
    else
        QCOMPARE(mLogger->Count(trace.toStdString()), 1);
}

void tst_CCPaths::catalogue()
{
    const std::list<std::string>& rows = cConfigManagerTamarind::AllObjectRequestRegExpStrs();
    QCOMPARE(int(rows.size()), 927);
    // Sorting is also what makes the next check work: equal strings end up side by side, so
    // adjacent_find sees any duplicate.
    QVERIFY(std::is_sorted(rows.begin(), rows.end()));
    QVERIFY(std::adjacent_find(rows.begin(), rows.end()) == rows.end());
    // The rows hold patterns as text, so a backslash, a d and a plus sign are literally part of
    // the string.
    QCOMPARE(rows.front(), std::string("ammchactive/\\d+"));
    QCOMPARE(rows.back(), std::string("taptempo/\\d+/local/righths"));
    // The two meter rows whose point is a blank come before the others.
    const auto meters = std::find_if(rows.begin(), rows.end(),
                                     [](const std::string& r) { return r.rfind("meter/", 0) == 0; });
    // A blank sorts before letters, so the first row found with the meter prefix is one of these
    // two.
    QCOMPARE(*meters, std::string("meter/ /fx/\\d+"));
    QCOMPARE(*std::next(meters), std::string("meter/ /stfx/\\d+"));

    // The families, each matched by a pattern of its own.
    const std::string k = "(aux|dca|fx|fxret|grp|ip|main|mtx|staux|stfx|stgrp|stmtx)";
    // After C++ unescaping this is a regular expression that matches the literal text of a number
    // placeholder in a row, not digits.
    const std::string n = "\\\\d\\+";
    // Each count is the product of the alternatives. With the 12 kinds in k, the second family has
    // 8 * 12 = 96 rows and the send family 5 * 12 * 12 = 720. The meter family adds up as 3 * 10 +
    // 3 * 9 + 1 + 2 = 60.
    const std::vector<std::pair<std::string, int>> families = {
        {"(ammchactive|amminout|mutegrp|paflclear|sourcesel)/" + n + "|custmidi|scenerecall", 7},
        {"(faderonoff|faderstart|leveldown|levelup|mainlevel|mute|outputBal|talkbackassign)/" + k + "/" + n, 96},
        {"pafl/" + k + "/" + n + "/" + n + "|pan/mainlevel/" + k + "/" + n, 24},
        {"(pan/sendlevel|sendlevel|sendleveldown|sendlevelup|sendonoff)/" + k + "/" + n + "/" + k + "/" + n, 720},
        {"grmeter/(comp|gate)/(aux|grp|ip|main|mtx|staux|stgrp|stmtx)/" + n, 16},
        {"meter/(postcomp|postpeq|postpre)/(aux|fxret|grp|ip|main|mon|mtx|staux|stgrp|stmtx)/" + n
             + "|meter/(postfad|postgeq|postins)/(aux|fxret|grp|main|mon|mtx|staux|stgrp|stmtx)/" + n
             + "|meter/postdelay/ip/" + n + "|meter/ /(fx|stfx)/" + n,
         60},
        {"taptempo/" + n + "/(global|local)/(lefths|righths)", 4}};
    int total = 0;
    for (const auto& family : families) {
        const std::regex pattern(family.first);
        // regex_match needs the whole row to match, so a longer row that merely contains a
        // family's text is not counted.
        const int count = int(std::count_if(rows.begin(), rows.end(),
                                            [&](const std::string& r) { return std::regex_match(r, pattern); }));
        // Reports the family's pattern on failure, which a bare comparison of counts would not
        // show.
        QVERIFY2(count == family.second, family.first.c_str());
        total += count;
    }
    // 7 + 96 + 24 + 720 + 16 + 60 + 4 = 927. No row fits two families, so a total equal to the row
    // count means that no row is left over.
    QCOMPARE(total, 927);
}

// With a number in place of each \d+, the rows of the families the unit
// serves resolve: 16 of them. Every other row fails.
void tst_CCPaths::resolvingCatalogueRows()
{
    cMixerConfiguration configuration;
    Apply({16, {}, {}}, configuration);
    QStringList resolved;
    for (const std::string& row : cConfigManagerTamarind::AllObjectRequestRegExpStrs()) {
        // Replaces each placeholder in the row, so a send row gets 5 for both of its channels.
        // Rows without one, such as custmidi, pass through unchanged.
        const std::string path = std::regex_replace(row, std::regex("\\\\d\\+"), "5");
        // Starts as refused, so a row counts as resolved only if the call itself sets 0.
        UWORD status = 1;
        cConfigManager::tNameParamList pairs;
        cConfigManagerTamarind::GetNetObjectNameAndParameter(path, status, pairs, *mSceneNames, configuration);
        if (status == 0)
            resolved << QString::fromStdString(path);
    }
    // In catalogue order, since the rows are visited sorted. Among the rows that name a channel
    // kind only ip ones resolve, and send rows from ip to ip are refused too.
    const QStringList expected = {"ammchactive/5",     "amminout/5",         "custmidi",
                                  "faderonoff/ip/5",   "faderstart/ip/5",    "grmeter/comp/ip/5",
                                  "grmeter/gate/ip/5", "leveldown/ip/5",     "levelup/ip/5",
                                  "mainlevel/ip/5",    "meter/postcomp/ip/5", "meter/postdelay/ip/5",
                                  "meter/postpeq/ip/5", "meter/postpre/ip/5", "mute/ip/5",
                                  "sourcesel/5"};
    QCOMPARE(resolved, expected);
}

ZRM_TEST_MAIN(tst_CCPaths)

} // namespace ZRM_TOPIC

#include "tst_ccpaths.moc"
