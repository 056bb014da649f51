/*
 * Checks that a list model of variants changes its content correctly and announces each change
 * with the right signals. Tests fill a model through the sVariantModel fixture, perform an
 * operation, then compare both the resulting list and a journal of text entries such as "insert
 * 1-2" or "count 5". Refused or empty operations must leave the list as it was and the journal
 * empty. All the while Qt's model tester watches the signals and aborts the run if they contradict
 * the model.
 */
#include "ModelJournal.h"
#include "QQmlVariantListModel.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace ZRM_TOPIC
{

// A model holding the given values under the model tester, with a journal
// that also records countChanged.
struct sVariantModel {
    // The members are built before this body runs, so the tester already watches the initial
    // append. The lambda may keep this because the fixture cannot be copied or moved, its model
    // being a QObject.
    explicit sVariantModel(const QVariantList& values)
    {
        mModel.appendList(values);
        QObject::connect(&mModel, &QQmlVariantListModel::countChanged, mJournal.Context(),
                         [this](int count) { mJournal.mEntries << QStringLiteral("count %1").arg(count); });
        // Drops what filling the model recorded, so a test sees only the entries of its own
        // operation.
        mJournal.mEntries.clear();
    }

    // The order of the members matters: tester and journal take the model's address and must be
    // destroyed before it. For that reason the fixture cannot observe the model's own destruction;
    // destroyingAnnouncesTheRemoval() sets up its objects separately.
    QQmlVariantListModel mModel;
    QAbstractItemModelTester mTester{&mModel, QAbstractItemModelTester::FailureReportingMode::Fatal};
    cModelJournal mJournal{&mModel};
};

static const QVariantList ABC{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
static const QVariantList ONE_TWO_THREE{1, 2, 3};

class tst_VariantListModel : public QObject
{
    Q_OBJECT

private slots:
    void dataAnswersOnlyTheVariantRole()
    {
        sVariantModel f(ONE_TWO_THREE);
        // 256 is Qt::UserRole, the first role number Qt leaves to applications.
        QCOMPARE(f.mModel.roleNames(), (QHash<int, QByteArray>{{256, "qtVariant"}}));
        QVERIFY(!f.mModel.data(f.mModel.index(0), Qt::DisplayRole).isValid());
        QCOMPARE(f.mModel.data(f.mModel.index(1), 256), QVariant(2));
        // Row 3 of three does not exist, so index() gives an invalid index and data() an invalid
        // variant. get() does the same for rows off either end.
        QVERIFY(!f.mModel.data(f.mModel.index(3), 256).isValid());
        QVERIFY(!f.mModel.get(3).isValid());
        QVERIFY(!f.mModel.get(-1).isValid());
    }

    void listOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("result");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("prependList") << "prependList" << QVariantList{8, 7, 1, 2, 3}
                                     << QStringList{"insert 0-1", "count 5"};
        // Journal ranges are first and last row inclusive: two values inserted at 1 occupy rows
        // 1-2. The count entry follows the row entry and carries the new total, 3 + 2 = 5.
        QTest::newRow("insertList") << "insertList" << QVariantList{1, 7, 8, 2, 3}
                                    << QStringList{"insert 1-2", "count 5"};
        QTest::newRow("appendList") << "appendList" << QVariantList{1, 2, 3, 7, 8}
                                    << QStringList{"insert 3-4", "count 5"};
        // Position 4 lies beyond 3, the place just after the last row, so nothing is inserted and
        // nothing announced.
        QTest::newRow("insertList past end") << "insertList past end" << ONE_TWO_THREE
                                             << QStringList();
        QTest::newRow("insert") << "insert" << QVariantList{1, 7, 2, 3}
                                << QStringList{"insert 1-1", "count 4"};
        QTest::newRow("insert negative") << "insert negative" << ONE_TWO_THREE << QStringList();
        QTest::newRow("prepend") << "prepend" << QVariantList{7, 1, 2, 3}
                                 << QStringList{"insert 0-0", "count 4"};
        QTest::newRow("remove") << "remove" << QVariantList{1, 3}
                                << QStringList{"remove 1-1", "count 2"};
        QTest::newRow("remove past end") << "remove past end" << ONE_TWO_THREE << QStringList();
        // Replacing a value keeps the number of rows, hence a data change for role 256 and no
        // count entry. setData() below behaves alike.
        QTest::newRow("replace") << "replace" << QVariantList{1, 7, 3}
                                 << QStringList{"data 1-1 [256]"};
        QTest::newRow("replace past end") << "replace past end" << ONE_TWO_THREE << QStringList();
        QTest::newRow("setData") << "setData" << QVariantList{1, 2, 7}
                                 << QStringList{"data 2-2 [256]"};
        QTest::newRow("clear") << "clear" << QVariantList() << QStringList{"remove 0-2", "count 0"};
        // An empty list must not be announced, because Qt's row ranges are inclusive and cannot
        // express zero rows.
        QTest::newRow("empty lists") << "empty lists" << ONE_TWO_THREE << QStringList();
    }

    void listOperations()
    {
        // The text picks the call in the chain below, so a new row needs a branch with exactly the
        // same spelling.
        QFETCH(QString, operation);
        sVariantModel f(ONE_TWO_THREE);
        const QVariantList seven_eight{7, 8};
        if (operation == "prependList")
            f.mModel.prependList(seven_eight);
        else if (operation == "insertList")
            f.mModel.insertList(1, seven_eight);
        else if (operation == "appendList")
            f.mModel.appendList(seven_eight);
        else if (operation == "insertList past end")
            f.mModel.insertList(4, seven_eight);
        else if (operation == "insert")
            f.mModel.insert(1, 7);
        else if (operation == "insert negative")
            f.mModel.insert(-1, 7);
        else if (operation == "prepend")
            f.mModel.prepend(7);
        else if (operation == "remove")
            f.mModel.remove(1);
        else if (operation == "remove past end")
            f.mModel.remove(3);
        else if (operation == "replace")
            f.mModel.replace(1, 7);
        else if (operation == "replace past end")
            f.mModel.replace(3, 7);
        else if (operation == "setData")
            QVERIFY(f.mModel.setData(f.mModel.index(2), 7, 256));
        else if (operation == "clear")
            f.mModel.clear();
        else if (operation == "empty lists") {
            // Each of the three list operations is tried, and the journal must still be empty
            // after the last.
            f.mModel.appendList({});
            f.mModel.prependList({});
            f.mModel.insertList(0, {});
        }
        QTEST(f.mModel.list(), "result");
        QTEST(f.mJournal.mEntries, "journal");
        // count() has to agree with the list after refused operations too.
        QCOMPARE(f.mModel.count(), f.mModel.list().size());
    }

    void move_data()
    {
        QTest::addColumn<int>("idx");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("journal");
        // pos is the row the value ends up in, whereas Qt's move signal names the row it is placed
        // before, counted prior to the move. Moving down therefore reports pos + 1, so 0 to 2
        // becomes "move 0>3"; moving up reports pos itself, as in "move 2>0".
        QTest::newRow("0 to 2") << 0 << 2 << "bca" << QStringList{"move 0>3"};
        QTest::newRow("2 to 0") << 2 << 0 << "cab" << QStringList{"move 2>0"};
        QTest::newRow("0 to 1") << 0 << 1 << "bac" << QStringList{"move 0>2"};
        // Qt does not accept a move onto the same place, so the model has to return before
        // announcing one.
        QTest::newRow("same place") << 1 << 1 << "abc" << QStringList();
        // Unlike an insert position, the target must be an existing row; 3 is already too far for
        // three values.
        QTest::newRow("past end") << 0 << 3 << "abc" << QStringList();
        QTest::newRow("negative") << -1 << 0 << "abc" << QStringList();
    }

    void move()
    {
        QFETCH(int, idx);
        QFETCH(int, pos);
        sVariantModel f(ABC);
        f.mModel.move(idx, pos);
        QString order;
        // Joins the values into one word, so that "bca" shows the whole order at once.
        for (const QVariant& value : f.mModel.list())
            order += value.toString();
        QTEST(order, "order");
        QTEST(f.mJournal.mEntries, "journal");
    }

    void emptyModelOperationsEmitNothing()
    {
        sVariantModel f({});
        // An empty model has nothing to clear and no row 0, so each call must return before it
        // emits a signal.
        f.mModel.clear();
        f.mModel.remove(0);
        f.mModel.replace(0, 1);
        f.mModel.move(0, 0);
        f.mModel.appendList({});
        QCOMPARE(f.mJournal.mEntries, QStringList());
        QVERIFY(f.mModel.isEmpty());
    }

    void destroyingAnnouncesTheRemoval()
    {
        auto* model = new QQmlVariantListModel;
        // Filled before the journal is connected, so the entries compared at the end come from the
        // deletion alone.
        model->appendList(ONE_TWO_THREE);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        cModelJournal journal(model);
        QObject::connect(model, &QQmlVariantListModel::countChanged, journal.Context(),
                         [&journal](int count) { journal.mEntries << QStringLiteral("count %1").arg(count); });
        // The destructor has to announce the removal while the model is still intact, since
        // listeners may query it. Tester and journal are locals that outlive the model here, so
        // the journal can still receive both signals.
        delete model;
        QCOMPARE(journal.mEntries, QStringList({"remove 0-2", "count 0"}));
    }
};

ZRM_TEST_MAIN(tst_VariantListModel)

} // namespace ZRM_TOPIC

#include "tst_variantlistmodel.moc"
