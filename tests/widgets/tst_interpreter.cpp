// The value interpreter: posting values from any thread, formatting them on
// its own thread, and turning a control's requests into manager calls.

#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "cTBCCFormat.h"
#include "cTBCCValueInterpreterQObject.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <thread>

namespace ZRM_TOPIC
{

// A posted value is announced at once by RequestInterpretedValue and applied later, when the
// interpreter's thread handles its events. Tests that stay on one thread deliver those events with
// sendPostedEvents, so they can look at the state before and after. The later tests add a control
// and a manager and follow the control's requests through the interpreter to the queued links.
class tst_Interpreter : public QObject
{
    Q_OBJECT

private slots:
    void postsOnlyChanges_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("posts");
        // The second 5 equals the value posted just before it and is dropped.
        QTest::newRow("same twice") << QList<int>{5, 5} << 1;
        // The comparison is with the last value posted, not the one applied, which is still 0
        // here. So the final 5 differs from the 6 before it and is posted again.
        QTest::newRow("back and forth") << QList<int>{5, 6, 5} << 3;
        // The interpreter starts at 0, so posting 0 is no change.
        QTest::newRow("the initial value") << QList<int>{0} << 0;
    }
    void postsOnlyChanges()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, posts);
        cTBCCValueInterpreterQObject interpreter(0, &TBCC_GAIN_DB_1DP, nullptr);
        QSignalSpy requests(&interpreter, &cTBCCValueInterpreterQObject::RequestInterpretedValue);
        QSignalSpy changes(&interpreter, &cValueInterpreterQObject::ValueChanged);
        for (int v : values)
            interpreter.EmitInterpretedValue(UWORD(v));
        QCOMPARE(requests.count(), posts);
        // Applied only once the interpreter's thread runs.
        QCOMPARE(changes.count(), 0);
        // Delivers the queued requests to this thread without running a full event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(interpreter.GetValue(), UWORD(values.last()));
    }

    void formatsTheValue()
    {
        cTBCCValueInterpreterQObject interpreter(0, &TBCC_GAIN_DB_1DP, nullptr);
        QSignalSpy values(&interpreter, &cValueInterpreterQObject::ValueTextChanged);
        QSignalSpy units(&interpreter, &cValueInterpreterQObject::UnitsTextChanged);
        // 0x8000 stands for 0 dB and each dB is 256 steps, so this value is 0x8300.
        interpreter.EmitInterpretedValue(0x8000 + 3 * 256); // +3 dB
        QCoreApplication::sendPostedEvents();
        QCOMPARE(values.count(), 1);
        // The format with one decimal place gives "3.0". The unit is sent as a separate text that
        // brings its own leading space.
        QCOMPARE(values.last().at(0).toString(), QStringLiteral("3.0"));
        QCOMPARE(units.last().at(0).toString(), QStringLiteral(" dB"));
    }

    void dontInterpretSendsNoTexts()
    {
        cTBCCValueInterpreterQObject interpreter(0, &TBCC_DONT_INTERPRET, nullptr);
        QSignalSpy values(&interpreter, &cValueInterpreterQObject::ValueTextChanged);
        QSignalSpy units(&interpreter, &cValueInterpreterQObject::UnitsTextChanged);
        QSignalSpy changes(&interpreter, &cValueInterpreterQObject::ValueChanged);
        interpreter.EmitInterpretedValue(7);
        interpreter.EmitInterpretedValue(8);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(values.count() + units.count(), 0);
        // With this format the values are still taken over and announced; only the texts are left
        // out.
        QCOMPARE(changes.count(), 2);
    }

    void sameExponentOrFormatBroadcastsNothing()
    {
        cTBCCValueInterpreterQObject interpreter(0x8000, &TBCC_GAIN_DB_1DP, nullptr);
        QSignalSpy changes(&interpreter, &cValueInterpreterQObject::ValueChanged);
        // 1.0 is the exponent held from the start, and the format is the one given to the
        // constructor, so neither call announces anything.
        interpreter.SetExponent(1.0);
        interpreter.SetFormat(&TBCC_GAIN_DB_1DP);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(changes.count(), 0);
        interpreter.SetExponent(2.0);
        interpreter.SetExponent(2.0);
        interpreter.SetFormat(&TBCC_GAIN_DB_2DP);
        interpreter.SetFormat(&TBCC_GAIN_DB_2DP);
        QCoreApplication::sendPostedEvents();
        // One change for the exponent and one for the format, since each repeated call finds its
        // value already set.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(interpreter.GetFormat(), &TBCC_GAIN_DB_2DP);
        // A NaN never equals the exponent held.
        interpreter.SetExponent(std::nan(""));
        interpreter.SetExponent(std::nan(""));
        QCoreApplication::sendPostedEvents();
        // Both NaN calls count as changes, which makes 2 + 2 = 4.
        QCOMPARE(changes.count(), 4);
    }

    void requestsBecomeManagerCalls()
    {
        cWidgetGlobals globals;
        cRegistryScope scope(true);
        cTestControllerManager manager;
        cTestUserControl control(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        cTBCCValueInterpreterQObject interpreter(0, &TBCC_GAIN_DB_1DP, nullptr);

        // No manager: nothing happens.
        interpreter.SetExternalControllerParams(&control, "Fader", nullptr, 0x1000, 0x1002,
                                                cExternalControllerManagerBase::ABSOLUTE_CONTROL);
        control.PublicToggleConnection();
        QVERIFY(!control.IsControlConnected());
        // A connectable control stops starting drags: a touch toggles.
        QVERIFY(control.IsMouseControlSuspended());

        // Setting the parameters again replaces the earlier ones: the single toggle below attaches
        // once and queues just one pair of links.
        interpreter.SetExternalControllerParams(&control, "Fader", &manager, 0x1000, 0x1002,
                                                cExternalControllerManagerBase::ABSOLUTE_CONTROL);
        // The toggle travels from the control's signal through the interpreter to the manager,
        // which then tells the control that it is attached.
        control.PublicToggleConnection();
        QCOMPARE(manager.GetCurrentWidget(), &control);
        QVERIFY(control.IsControlConnected());
        QCOMPARE(QueuedLinks(), (QStringList{"link Fader 0x1002 > Test Controller 0x1002 sync",
                                             "link Fader 0x1000 > Test Controller 0x1000 sync both"}));
        control.PublicRequestConnection(); // already attached: nothing
        QCOMPARE(QueuedLinks().size(), 2);
        control.PublicToggleConnection();
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
        QVERIFY(!control.IsControlConnected());
        control.PublicRequestDisconnection(); // already released: nothing
        // Two links and two unlinks. The extra request to disconnect added nothing.
        QCOMPARE(QueuedLinks().size(), 4);
        control.PublicRequestConnection();
        QVERIFY(control.IsControlConnected());
        control.PublicRequestDisconnection();
        QVERIFY(!control.IsControlConnected());
    }

    void deletedInterpreterLeavesTheManagerIdle()
    {
        cWidgetGlobals globals;
        cRegistryScope scope(true);
        cTestControllerManager manager;
        cTestUserControl control(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        // Created on the heap so that it can be deleted while its control is attached.
        auto* interpreter = new cTBCCValueInterpreterQObject(0, &TBCC_GAIN_DB_1DP, nullptr);
        interpreter->SetExternalControllerParams(&control, "Fader", &manager, 0x1004, 0,
                                                 cExternalControllerManagerBase::DELTA_CONTROL);
        control.PublicRequestConnection();
        const QStringList links = QueuedLinks();
        // The range parameter is 0, so attaching queues a single link.
        QCOMPARE(links.size(), 1);
        delete interpreter;
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
        // Deleting the interpreter detaches the control from the manager but queues no unlink
        // command.
        QCOMPARE(QueuedLinks(), links);
    }

    void valuesFromAnotherThreadReachItsOwnThread()
    {
        cTBCCValueInterpreterQObject interpreter(0, &TBCC_GAIN_DB_1DP, nullptr);
        QStringList texts;
        // Without a receiver object the lambda runs in the thread that emits. Texts are formatted
        // on the interpreter's own thread, which is this one, so the list needs no lock.
        connect(&interpreter, &cValueInterpreterQObject::ValueTextChanged,
                [&texts](QString text) { texts << text; });
        std::thread driver([&interpreter] {
            // 200 different values, each 1/256 dB above the one before, so none is dropped as a
            // repeat.
            for (int step = 1; step <= 200; ++step)
                interpreter.EmitInterpretedValue(UWORD(0x8000 + step));
            // The final value is 6 dB, or 0x8600, which the steps above never reach, so the wait
            // below cannot end early.
            interpreter.EmitInterpretedValue(0x8000 + 6 * 256);
        });
        // The interpreter's thread formats while the other thread posts.
        QTRY_COMPARE_WITH_TIMEOUT(interpreter.GetValue(), UWORD(0x8000 + 6 * 256), 60000);
        driver.join();
        // Delivers anything still queued after the driver has ended, so the last text is the final
        // one.
        QCoreApplication::processEvents();
        QCOMPARE(texts.last(), QStringLiteral("6.0"));
        QCOMPARE(interpreter.GetValue(), UWORD(0x8000 + 6 * 256));
    }
};

ZRM_TEST_MAIN(tst_Interpreter)

} // namespace ZRM_TOPIC

#include "tst_interpreter.moc"
