// The selection pop-up's model: rows, the content size rule and the mode
// flags that the QML pop-up reads.
#include "cGridSelectionTabsBackend.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

using eMode = cGridSelectionTabsBackend::eGridSelectionMode;

namespace
{
// The caller owns the returned model, and the tests here hold it in a QScopedPointer. The default
// minimum of 200 x 100 is what the size rows fall back to when the content is smaller.
cGridSelectionTabsBackend* MakeTabs(eMode mode, int minWidth = 200, int minHeight = 100)
{
    return new cGridSelectionTabsBackend(nullptr, 7, mode, QStringLiteral("Title"), nullptr, 0,
                                         QString(), false, 0, 0, minWidth, minHeight);
}

// Captions run from "1" to the count, and the loop index goes in as the sixth argument. A count of
// 0 adds nothing, which gives the "empty" row its grid without items.
void Fill(cGridSelectionBackend* grid, int count)
{
    for (int i = 0; i < count; ++i)
        grid->AddItem(QString::number(i + 1), false, true, false, true, i, 0);
}
} // namespace

// Each test function builds its own model, so the order in which they run does not matter.
class tst_GridSelection : public QObject
{
    Q_OBJECT

private slots:
    void rowsRoundUp_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // 10 items fill two rows of 4 and leave 2 over, which need a third row; the next row has 8
        // items, which fill two rows exactly and must not gain an empty one.
        QTest::newRow("10 in 4") << 10 << 4 << 3;
        QTest::newRow("8 in 4") << 8 << 4 << 2;
        QTest::newRow("empty") << 0 << 4 << 0;
        // Dividing by 0 columns is not possible, so the model has to treat the grid as one column:
        // 3 items, 3 rows.
        QTest::newRow("columns 0 count as 1") << 3 << 0 << 3;
    }
    void rowsRoundUp()
    {
        QFETCH(int, items);
        QFETCH(int, columns);
        QFETCH(int, rows);
        // A failed QCOMPARE returns from the function at once, so the scoped pointer is what frees
        // the model in that case too.
        QScopedPointer<cGridSelectionTabsBackend> tabs(MakeTabs(cGridSelectionTabsBackend::GRID_SELECTION_SINGLE));
        cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("A"), columns, 60, 35);
        Fill(grid, items);
        QCOMPARE(grid->rows(), rows);
        QCOMPARE(grid->items()->count(), items);
    }

    void contentSize_data()
    {
        // The mode travels as a plain int and is cast to eMode in the test, so the enum needs no
        // metatype for the data table.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("grids");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("minHeight");
        QTest::addColumn<int>("tabWidth");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // 8 x 60 plus a check-box column of 35.
        QTest::newRow("one grid mode 2") << 2 << 1 << 8 << 16 << 100 << 120 << 515 << 35 * 3 + 80;
        // Here the check-box column is absent and so is the extra row: 8 x 60 = 480 wide, and 16
        // items in 8 columns give 2 rows, 35 * 2 + 80 = 150 high. Mode 2 needs 3 rows' height,
        // 185, for the same items.
        QTest::newRow("same in mode 0") << 0 << 1 << 8 << 16 << 100 << 120 << 480 << 35 * 2 + 80;
        // Tabs: 8 x 120 would pass 900, so 900 / 8.
        QTest::newRow("eight grids") << 0 << 8 << 1 << 1 << 100 << 112 << 896 << 35 + 120;
        // 7 x 120 = 840 stays below 900, so the tabs keep their 120. With eight, 900 / 8 is cut to
        // 112 and the width becomes 8 x 112 = 896, not 900. More than one grid adds 120 to the
        // height instead of 80.
        QTest::newRow("seven grids") << 0 << 7 << 1 << 1 << 100 << 120 << 840 << 35 + 120;
        // One column of 60 is under the minimum width of 200, and 35 + 80 = 115 is under the
        // minimum height of 150, so both minimums apply.
        QTest::newRow("minimum height wins") << 0 << 1 << 1 << 1 << 150 << 120 << 200 << 150;
        // Without grids the size is just the minimum, while the tab width still reads 120 and must
        // not come from a division by the grid count of 0.
        QTest::newRow("no grid") << 1 << 0 << 1 << 0 << 100 << 120 << 200 << 100;
    }
    void contentSize()
    {
        QFETCH(int, mode);
        QFETCH(int, grids);
        QFETCH(int, columns);
        QFETCH(int, items);
        QFETCH(int, minHeight);
        QScopedPointer<cGridSelectionTabsBackend> tabs(MakeTabs(eMode(mode), 200, minHeight));
        for (int g = 0; g < grids; ++g)
            Fill(tabs->AddGrid(QString::number(g), columns, 60, 35), items);
        // QTEST compares with the named column of the current row, which is why the three expected
        // values are not fetched above.
        QTEST(tabs->tabWidth(), "tabWidth");
        QTEST(tabs->width(), "width");
        QTEST(tabs->height(), "height");
    }

    void modeFlags_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("changedOnly");
        QTest::addColumn<bool>("singleParam");
        // The two right-hand flags are independent: modes 3 and 4 are changed-only, modes 1 and 3
        // are single-param, so mode 3 has both and mode 2 has neither.
        QTest::newRow("single") << 0 << true << false << false;
        QTest::newRow("multiple single param") << 1 << false << false << true;
        QTest::newRow("multiple") << 2 << false << false << false;
        QTest::newRow("changed only single param") << 3 << false << true << true;
        QTest::newRow("changed only") << 4 << false << true << false;
    }
    void modeFlags()
    {
        QFETCH(int, mode);
        QScopedPointer<cGridSelectionTabsBackend> tabs(MakeTabs(eMode(mode)));
        // The flags are read by property name, as QML does. An unknown name would give an invalid
        // QVariant that reads as false, so the rows expecting true are the ones that prove a
        // property exists.
        QObject* o = tabs.data();
        QTEST(o->property("isSingleSelectionMode").toBool(), "single");
        QTEST(o->property("isChangedOnlyMode").toBool(), "changedOnly");
        QTEST(o->property("isSingleParamMode").toBool(), "singleParam");
        QCOMPARE(o->property("hasTopLevelChoice").toBool(), false);
    }

    void itemKeepsInitialStateAndSignalsOnlyChanges()
    {
        QScopedPointer<cGridSelectionTabsBackend> tabs(MakeTabs(cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE));
        cGridSelectionBackendItem* item = tabs->AddGrid(QStringLiteral("A"), 4, 60, 35)
                                              ->AddItem(QStringLiteral("x"), true, true, false,
                                                        true, 3, 4);
        // The spies are attached after AddItem, so whatever happens while the item is built is not
        // counted.
        QSignalSpy selected(item, &cGridSelectionBackendItem::selectedChanged);
        QSignalSpy text(item, &cGridSelectionBackendItem::textChanged);
        // The item was added as selected, so this repeats the current value and must stay silent;
        // the next line is the one change counted. The two setText calls follow the same pattern.
        item->setProperty("selected", true);
        item->setProperty("selected", false);
        item->setText(QStringLiteral("x"));
        item->setText(QStringLiteral("y"));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(text.count(), 1);
        // The starting state must survive the change to false, or a changed item could no longer
        // be told from an untouched one.
        QCOMPARE(item->initialSelected(), true);
        QCOMPARE(item->selected(), false);
    }

    void resultObjectIsWeak()
    {
        // The object lives on the heap so that it can be deleted while the model on the stack
        // still exists.
        auto* result = new QObject;
        cGridSelectionTabsBackend tabs(nullptr, 1, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                       QString(), result, 0, QStringLiteral("None"), true, 5, 6,
                                       200, 100);
        QCOMPARE(tabs.resultObject(), result);
        QVERIFY(tabs.hasTopLevelChoice());
        delete result;
        // The model must notice the deletion and answer null instead of a dangling pointer.
        QCOMPARE(tabs.resultObject(), nullptr);
    }

    void pointerTypesAreRegistered()
    {
        // QMetaType::type finds a type by its exact text and only once it is registered, so this
        // call has to come before the loop.
        cGridSelectionTabsBackend::RegisterTypes();
        for (const char* name : {"cGridSelectionTabsBackend*", "cGridSelectionBackend*",
                                 "cGridSelectionBackendItem*",
                                 "QQmlObjectListModel<cGridSelectionBackend>*",
                                 "QQmlObjectListModel<cGridSelectionBackendItem>*"}) {
            const int type = QMetaType::type(name);
            QVERIFY2(type != QMetaType::UnknownType, name);
            // This flag marks a pointer to a QObject class, which lets a QVariant holding it be
            // used as a QObject*.
            QVERIFY(QMetaType::typeFlags(type) & QMetaType::PointerToQObject);
        }
    }
};

ZRM_TEST_GUILESS_MAIN(tst_GridSelection)

} // namespace ZRM_TOPIC

#include "tst_gridselection.moc"
