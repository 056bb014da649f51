/*
 * Checks a list model of QObject pointers: its role numbering, the signals it emits for each
 * change, who owns the items, and its use from QML. Most tests build an sFilledModel, act on its
 * model, and compare the journal's text entries with the exact signals expected, in order. A
 * journal left empty proves that a call was ignored without any notification. The item classes
 * differ in their properties and notify signals so that role numbers and change tracking can be
 * told apart. Items given an outside parent stay with that parent, while parentless ones are taken
 * over and deleted by the model.
 */
#include "ModelJournal.h"
#include "QQmlObjectListModel.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

// The two properties differ on purpose: a announces its changes and b does not, so tests can show
// that row updates depend on the notify signal.
class cPairItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int a READ A WRITE SetA NOTIFY aChanged)
    Q_PROPERTY(int b MEMBER mB) // no notify signal
public:
    explicit cPairItem(const QString& name = QString(), QObject* parent = nullptr) : QObject(parent)
    {
        QObject::setObjectName(name);
    }
    int A() const { return mA; }
    void SetA(int a)
    {
        // Setting the present value emits nothing, so a test that expects a data entry must pass a
        // new value; a fresh item holds 0.
        if (a != mA) {
            mA = a;
            emit aChanged();
        }
    }
    int mB = 0;
signals:
    void aChanged();

private:
    int mA = 0;
};

// The property called index stands between two ordinary ones, so the number it leaves unused shows
// up as a gap.
class cIndexItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int first MEMBER mFirst)
    Q_PROPERTY(int index MEMBER mIndex)
    Q_PROPERTY(int after MEMBER mAfter)
public:
    int mFirst = 0;
    int mIndex = 0;
    int mAfter = 0;
};

// A QObject that is not a cPairItem, for offering the model items of the wrong type.
class cOtherItem : public QObject
{
    Q_OBJECT
};

using tPairModel = QQmlObjectListModel<cPairItem>;

// A model of three parented items a, b, c under the model tester, with a
// journal that also records countChanged.
struct sFilledModel {
    // Fills the model while the journal is already listening, then empties the journal, so a test
    // sees only the entries caused by its own calls.
    sFilledModel()
    {
        QObject::connect(&mModel, &QQmlObjectListModelBase::countChanged, mJournal.Context(),
                         [this] { mJournal.mEntries << QStringLiteral("count"); });
        // With mOwner as parent the items are not the model's to delete, so a test may still use
        // one after removing it.
        for (const char* name : {"a", "b", "c"})
            mModel.append(new cPairItem(QString::fromLatin1(name), &mOwner));
        mJournal.mEntries.clear();
    }
    // Joins the object names in row order, so the untouched model gives "abc".
    QString Order() const
    {
        QString order;
        for (cPairItem* item : mModel)
            order += item->objectName();
        return order;
    }

    // Declaration order matters: mModel must exist before the tester and journal that take its
    // address, and mOwner, declared first, is destroyed last, so the items outlive the model that
    // points to them.
    QObject mOwner;
    tPairModel mModel;
    QAbstractItemModelTester mTester{&mModel, QAbstractItemModelTester::FailureReportingMode::Fatal};
    cModelJournal mJournal{&mModel};
};

class tst_ObjectListModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesFollowTheItemProperties()
    {
        tPairModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Numbering starts at Qt::UserRole, 256, with the item pointer itself; the properties
        // follow in meta-object order, the inherited objectName first. That makes a 258 and b 259,
        // the numbers the journal entries use.
        const QHash<int, QByteArray> expected{
            {256, "qtObject"}, {257, "objectName"}, {258, "a"}, {259, "b"}};
        QCOMPARE(model.roleNames(), expected);
        QCOMPARE(model.roleForName("b"), 259);
        QCOMPARE(model.roleForName("display"), -1);
    }

    void blacklistedPropertyWarnsAndKeepsNumbering()
    {
        // The model names its item by the item's class name, which includes
        // this file's namespace.
        const QByteArray warning = QByteArray("Can't have \"index\" as a role name in QQmlObjectListModel<")
                                   + cIndexItem::staticMetaObject.className() + ">";
        // Must come before the model is built, because the warning is raised during construction.
        // The test also fails if the message never appears.
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
        QQmlObjectListModel<cIndexItem> model;
        // The refused property still uses up 259, so the one after it keeps 260.
        const QHash<int, QByteArray> expected{
            {256, "qtObject"}, {257, "objectName"}, {258, "first"}, {260, "after"}};
        QCOMPARE(model.roleNames(), expected);
    }

    void dataAndSetDataGoThroughProperties()
    {
        sFilledModel f;
        f.mModel.at(1)->SetA(7);
        // Written straight to the member, with no signal; data() still returns 9 below because it
        // reads the property at the time of the call.
        f.mModel.at(1)->mB = 9;
        const QModelIndex row1 = f.mModel.index(1);
        QCOMPARE(f.mModel.data(row1, 256).value<QObject*>(), f.mModel.get(1));
        QCOMPARE(f.mModel.data(row1, 258).toInt(), 7);
        QCOMPARE(f.mModel.data(row1, 259).toInt(), 9);
        QVERIFY(!f.mModel.data(row1, Qt::DisplayRole).isValid());
        // There are only rows 0 to 2, so index(5) is invalid and so is the value read through it.
        QVERIFY(!f.mModel.data(f.mModel.index(5), 258).isValid());

        QVERIFY(f.mModel.setData(row1, 11, 258));
        QCOMPARE(f.mModel.at(1)->A(), 11);
        // The item pointer role cannot be written, and neither can a role number the model does
        // not have.
        QVERIFY(!f.mModel.setData(row1, QVariant::fromValue<QObject*>(nullptr), 256));
        QVERIFY(!f.mModel.setData(row1, 1, 999));
    }

    // The casts select the overloads that take a plain QObject*, where a wrong item type can only
    // be found at run time.
    void nullOrForeignItemsAreIgnored()
    {
        sFilledModel f;
        cOtherItem other;
        f.mModel.append(static_cast<QObject*>(nullptr));
        f.mModel.append(static_cast<QObject*>(&other));
        f.mModel.prepend(static_cast<QObject*>(&other));
        f.mModel.insert(1, static_cast<QObject*>(&other));
        f.mModel.remove(static_cast<QObject*>(&other));
        QCOMPARE(f.mJournal.mEntries, QStringList());
        QCOMPARE(f.mModel.count(), 3);
        QVERIFY(!f.mModel.contains(&other));
        QCOMPARE(f.mModel.indexOf(&other), -1);
    }

    void insertOutsideTheListIsIgnored()
    {
        sFilledModel f;
        // The item has no parent, so the model may adopt it. Declared after f, it is destroyed
        // first and is never left for the model to delete.
        cPairItem item;
        f.mModel.insert(-1, &item);
        // With three rows the valid positions are 0 to 3, where 3 appends; 4 is already outside.
        f.mModel.insert(4, &item);
        QCOMPARE(f.mJournal.mEntries, QStringList());
        f.mModel.insert(3, &item);
        QCOMPARE(f.mJournal.mEntries, QStringList({"insert 3-3", "count"}));
    }

    // The target is a gap counted before the item is taken out, as in beginMoveRows. Moving 0 to 2
    // puts a in front of c, giving "bac", and 3 means the end, giving "bca". Gaps idx and idx + 1
    // both leave the item where it is, so neither is announced.
    void move_data()
    {
        QTest::addColumn<int>("idx");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("0 to 2") << 0 << 2 << "bac" << QStringList{"move 0>2"};
        QTest::newRow("2 to 0") << 2 << 0 << "cab" << QStringList{"move 2>0"};
        QTest::newRow("0 to end") << 0 << 3 << "bca" << QStringList{"move 0>3"};
        QTest::newRow("same place") << 1 << 1 << "abc" << QStringList();
        QTest::newRow("next place") << 0 << 1 << "abc" << QStringList();
        QTest::newRow("past end") << 0 << 4 << "abc" << QStringList();
        QTest::newRow("negative") << -1 << 0 << "abc" << QStringList();
    }

    void move()
    {
        QFETCH(int, idx);
        QFETCH(int, pos);
        sFilledModel f;
        f.mModel.move(idx, pos);
        QTEST(f.Order(), "order");
        QTEST(f.mJournal.mEntries, "journal");
    }

    void clearRemovesAllRowsThenCounts()
    {
        sFilledModel f;
        f.mModel.clear();
        QCOMPARE(f.mJournal.mEntries, QStringList({"remove 0-2", "count"}));
        QCOMPARE(f.mModel.count(), 0);
        f.mJournal.mEntries.clear();
        // Clearing an empty model emits neither a removal nor a count change.
        f.mModel.clear();
        QCOMPARE(f.mJournal.mEntries, QStringList());
    }

    void removeOutsideTheListIsIgnored()
    {
        sFilledModel f;
        cPairItem stranger;
        f.mModel.remove(-1);
        f.mModel.remove(3);
        f.mModel.remove(&stranger);
        QCOMPARE(f.mJournal.mEntries, QStringList());
        f.mModel.remove(f.mModel.get(1));
        QCOMPARE(f.mJournal.mEntries, QStringList({"remove 1-1", "count"}));
        QCOMPARE(f.Order(), QStringLiteral("ac"));
    }

    void modelOwnsOnlyParentlessItems()
    {
        sFilledModel f;
        // A QPointer becomes null when its object is deleted, which is how the test sees who was
        // destroyed.
        QPointer<cPairItem> owned = new cPairItem(QStringLiteral("d"));
        f.mModel.append(owned.data());
        QCOMPARE(owned->parent(), &f.mModel);
        QPointer<cPairItem> referenced = f.mModel.at(0);

        // The higher row goes first; removing row 0 first would move d down to row 2.
        f.mModel.remove(3);
        f.mModel.remove(0);
        QTRY_VERIFY(owned.isNull());
        // Runs any deletion still pending, so the next check would also catch a wrongly scheduled
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!referenced.isNull());
        QCOMPARE(referenced->parent(), &f.mOwner);

        // No longer connected: its changes reach no row.
        f.mJournal.mEntries.clear();
        referenced->SetA(5);
        QCOMPARE(f.mJournal.mEntries, QStringList());
    }

    // The same item fills rows 3 and 4. Removing row 3 moves its other entry up to 3, and the item
    // must stay alive and connected there; only the second removal deletes it.
    void itemInTwoRowsStaysAttachedUntilTheLastGoes()
    {
        sFilledModel f;
        QPointer<cPairItem> twice = new cPairItem(QStringLiteral("d"));
        f.mModel.append(twice.data());
        f.mModel.append(twice.data());
        f.mModel.remove(3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!twice.isNull());
        f.mJournal.mEntries.clear();
        twice->SetA(1);
        QCOMPARE(f.mJournal.mEntries, QStringList({"data 3-3 [258]"}));
        f.mModel.remove(3);
        QTRY_VERIFY(twice.isNull());
    }

    void notifySignalChangesOneRowAndRole()
    {
        sFilledModel f;
        f.mModel.at(1)->SetA(3);
        QCOMPARE(f.mJournal.mEntries, QStringList({"data 1-1 [258]"}));
        f.mJournal.mEntries.clear();
        // Property b has no notify signal, so this change goes unannounced.
        f.mModel.at(2)->setProperty("b", 4);
        QCOMPARE(f.mJournal.mEntries, QStringList());
        f.mModel.at(0)->setObjectName(QStringLiteral("z"));
        QCOMPARE(f.mJournal.mEntries, QStringList({"data 0-0 [257]"}));
    }

    void listAppend()
    {
        sFilledModel f;
        f.mModel.append(QList<cPairItem*>());
        QCOMPARE(f.mJournal.mEntries, QStringList());
        // The whole list arrives as one insertion, rows 3 to 5, with a single count change.
        f.mModel.append(QList<cPairItem*>{new cPairItem, new cPairItem, new cPairItem});
        QCOMPARE(f.mJournal.mEntries, QStringList({"insert 3-5", "count"}));
        QCOMPARE(f.mModel.count(), 6);
        QCOMPARE(f.mModel.at(5)->parent(), &f.mModel);
    }

    void accessors()
    {
        tPairModel empty;
        QCOMPARE(empty.getFirst(), nullptr);
        QCOMPARE(empty.getLast(), nullptr);
        QCOMPARE(empty.get(0), nullptr);
        QVERIFY(empty.isEmpty());

        sFilledModel f;
        QCOMPARE(f.mModel.getFirst()->objectName(), QStringLiteral("a"));
        QCOMPARE(f.mModel.getLast()->objectName(), QStringLiteral("c"));
        QCOMPARE(f.mModel.get(3), nullptr);
        QCOMPARE(f.mModel.get(QStringLiteral("a")), nullptr); // no uid role
        const QVariantList items = f.mModel.toVarArray();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(2).value<cPairItem*>(), f.mModel.at(2));
    }

    void uidIndexFollowsTheUidProperty()
    {
        // Owning the item outside the model keeps it alive after remove().
        QObject owner;
        // The third argument names the property used as the lookup key, the second the one shown
        // as the display role.
        tPairModel model(nullptr, QByteArray(), "objectName");
        auto* item = new cPairItem(QStringLiteral("x"), &owner);
        model.append(item);
        QCOMPARE(model.get(QStringLiteral("x")), item);
        // A rename must move the lookup entry: the old key finds nothing and the new one finds the
        // item.
        item->setObjectName(QStringLiteral("y"));
        QCOMPARE(model.get(QStringLiteral("x")), nullptr);
        QCOMPARE(model.get(QStringLiteral("y")), item);
        model.remove(item);
        QCOMPARE(model.get(QStringLiteral("y")), nullptr);
    }

    void displayRoleAddsRoleZero()
    {
        QObject owner;
        tPairModel model(nullptr, "a");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        cModelJournal journal(&model);
        auto* item = new cPairItem(QString(), &owner);
        model.append(item);
        QCOMPARE(model.roleNames().value(0), QByteArray("display"));
        item->SetA(6);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toInt(), 6);
        // One change of a is reported once with both roles that read it, 258 and the display role
        // 0.
        QCOMPARE(journal.mEntries.last(), QStringLiteral("data 0-0 [258,0]"));
    }

    void qmlViewSeesRolesCountAndChanges()
    {
        sFilledModel f;
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("itemsModel"), &f.mModel);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick 2.15
            Item {
                property int total: itemsModel.count
                Repeater {
                    id: repeater
                    model: itemsModel
                    delegate: Item {
                        property string name: qtObject.objectName
                        property int aRole: a
                    }
                }
                function nameAt(i) { return repeater.itemAt(i).name }
                function aAt(i) { return repeater.itemAt(i).aRole }
                function firstName() { return itemsModel.get(0).objectName }
            })",
                          QUrl());
        // Declared after the engine and the model, so the QML objects are destroyed before either.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // Calls a QML function by name, passing the row only when it is not negative. Such
        // functions take and return QVariant, so the argument macros must name that type.
        auto call = [&root](const char* function, int row = -1) {
            QVariant result;
            if (row < 0)
                QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, result));
            else
                QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, row));
            return result;
        };
        QCOMPARE(root->property("total").toInt(), 3);
        QCOMPARE(call("nameAt", 1).toString(), QStringLiteral("b"));
        QCOMPARE(call("firstName").toString(), QStringLiteral("a"));
        f.mModel.at(2)->SetA(42);
        QCOMPARE(call("aAt", 2).toInt(), 42);
        // The count binding and the Repeater both have to follow the insertion: total becomes 4
        // and a delegate exists for row 3.
        f.mModel.append(new cPairItem(QStringLiteral("d")));
        QCOMPARE(root->property("total").toInt(), 4);
        QCOMPARE(call("nameAt", 3).toString(), QStringLiteral("d"));
    }

    void pointerTypeIsRegisteredUnderItsName()
    {
        RegisterObjectListModelType<cPairItem>();
        // The lookup is by text, so the name must match exactly, including the item's namespace
        // and the closing asterisk.
        const QByteArray name =
            QByteArray("QQmlObjectListModel<") + cPairItem::staticMetaObject.className() + ">*";
        const int type = QMetaType::type(name.constData());
        QVERIFY(type != QMetaType::UnknownType);
        QVERIFY(QMetaType::typeFlags(type) & QMetaType::PointerToQObject);
    }
};

ZRM_TEST_MAIN(tst_ObjectListModel)

} // namespace ZRM_TOPIC

#include "tst_objectlistmodel.moc"
