/*
 * Checks how cSquishableWidget forms object names. Two tables feed setObjectName and
 * SetDynamicName and compare the name that results, and a third test runs the static character
 * filter on a string in place.
 */
#include "cSquishableWidget.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

class tst_SquishableWidget : public QObject
{
    Q_OBJECT

private slots:
    void objectNameDropsOnePrefix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("member") << "mLevel" << "Level";
        QTest::newRow("class") << "cLevel" << "Level";
        QTest::newRow("plain") << "Level" << "Level";
        QTest::newRow("capital M") << "MLevel" << "MLevel";
        // One leading m goes; the second stays as part of the name.
        QTest::newRow("only one") << "mmLevel" << "mLevel";
        QTest::newRow("empty") << "" << "";
    }

    void objectNameDropsOnePrefix()
    {
        QFETCH(QString, name);
        cSquishableWidget widget;
        widget.setObjectName(name);
        QTEST(widget.objectName(), "objectName");
    }

    void dynamicName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("fader") << "fader" << 3 << "fader3";
        // The leading m is dropped here too, while the DynamicBaseName property checked below
        // keeps the full "meter".
        QTest::newRow("meter") << "meter" << 2 << "eter2";
        // The number is put on the end and %1 stays plain text; 255 is the largest value a UBYTE
        // holds.
        QTest::newRow("top number") << "x%1" << 255 << "x%1255";
    }

    void dynamicName()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        cSquishableWidget widget;
        widget.SetDynamicName(name, UBYTE(number));
        QTEST(widget.objectName(), "objectName");
        QCOMPARE(widget.property("DynamicBaseName").toString(), name);
        QCOMPARE(widget.property("DynamicWidget").toBool(), true);
    }

    void illegalCharactersAreRemoved()
    {
        // Newline, single quote and backslash go; the double quote stays.
        QString name = QStringLiteral("a\nb'c\\d\"e");
        cSquishableWidget::ClearObjectNameIllegalChars(name);
        QCOMPARE(name, QStringLiteral("abcd\"e"));
    }
};

ZRM_TEST_MAIN(tst_SquishableWidget)

} // namespace ZRM_TOPIC

#include "tst_squishablewidget.moc"
