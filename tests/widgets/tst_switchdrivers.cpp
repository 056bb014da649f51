// The switch drivers: a switch control or the driver's own state behind a
// cSwitchObject, the wrapper that owns a switch's driver, and the combo-box
// driver with its external-controller binding. Mostly through an in-process
// registry with ticks posted by the test; the threaded cases drive the
// drivers from another thread while the GUI thread shows the result.

#include "Syscall.h"
#include "SwitchTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "cComboBoxSwitchDriverQObject.h"
#include "cComboBoxWidget.h"
#include "cRegistryRouter.h"
#include "cSwitchImageFactory.h"
#include "cSwitchWidget.h"
#include "cSwitchWidgetDriver.h"
#include "TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace {

// Keeps the low eight bits, so -1 travels as 0xFF and is read back as 255.
QByteArray Byte(int value)
{
    return QByteArray(1, char(value));
}

// High byte first. Negative values go as two's complement: -20 becomes 0xFF 0xEC.
QByteArray Word(int value)
{
    QByteArray bytes;
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
    return bytes;
}

bool Registered(const char* name)
{
    // The lookup runs under the poll lock because some tests call this while the syscall thread is
    // running. Without a router the answer is false.
    cSyscallPollLocker lock;
    return gRegistryRouter && gRegistryRouter->FindObjectByName(name);
}

// A switch control that is not a widget; like the switch widget it
// announces its deletion first from its own destructor.
class cTestSwitchControl : public cSwitchControlObject
{
public:
    using cSwitchControlObject::cSwitchControlObject;
    ~cTestSwitchControl() override { SignalDeletion(); }
    // Takes any value with no range check, unlike the switch widget, which refuses states past its
    // count.
    void SetState(UBYTE State) override { mCurrentState.store(State); }
};

// The first item added to a combo box becomes its current one, so a filled box starts at entry 0.
// With a count of 0 it stays empty and its index is -1.
void Fill(cComboBoxWidget& box, int count)
{
    for (int i = 0; i < count; ++i)
        box.addItem(QStringLiteral("Entry %1").arg(i));
}

} // namespace

class tst_SwitchDrivers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and each data row, so every row gets
    // fresh globals.
    void init() { mGlobals = new cWidgetGlobals; }
    void cleanup()
    {
        delete mGlobals;
        mGlobals = nullptr;
        // The image cache is a singleton that would otherwise outlive the row and hand its sets to
        // the next one.
        cSwitchImageFactory::DeleteInstance();
    }

    void writeThroughTheNetObject()
    {
        cUiNetFixture net;
        cSwitchWidget widget;
        // Creating the wrapper also names the widget, and the widget's own rule drops the leading
        // m.
        cSwitchControlDriverWrapper wrapper(&widget, "mMute Switch");
        QCOMPARE(widget.objectName(), QStringLiteral("Mute Switch"));
        const UWORD handle = wrapper.GetAudioObject()->GetHandle();
        net.SubscribeTarget(handle, 0x1000);
        QSignalSpy pressed(wrapper.GetDriver(), &cSwitchWidgetDriver::Pressed);
        QSignalSpy changed(wrapper.GetDriver(), &cSwitchWidgetDriver::StateChanged);
        QSignalSpy wrapperPressed(&wrapper, &cSwitchControlDriverWrapper::Pressed);

        // The checks follow with no tick or event loop in between, so they rely on Send having
        // delivered the state by the time it returns.
        net.Send(handle, 0x1000, Byte(1));
        QCOMPARE(widget.mCurrentState.load(), UBYTE(1));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(changed.count(), 1);
        // Writing the state the switch already has is still a press but not a change: pressed goes
        // to 2, changed stays at 1.
        net.Send(handle, 0x1000, Byte(1));
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(wrapperPressed.count(), 2);
        // The wrapper passes the driver's signal on with the state as its argument.
        QCOMPARE(wrapperPressed.last().at(0).value<UBYTE>(), UBYTE(1));

        // A change by the user is informed on the next tick after the first.
        net.Tick();
        // Empties the queue of messages caused by the writes above, so that what is taken later
        // can only come from the user's change.
        net.TakeParameterMessages();
        widget.SetState(0);
        net.Tick();
        const std::vector<cTBNetMessage> informs = net.TakeParameterMessages();
        QCOMPARE(informs.size(), size_t(1));
        QCOMPARE(int(informs.front().GetDataBufferUBYTE(0)), 0);
    }

    // A state the switch refuses is pressed but no change; negative states
    // arrive as their byte.
    void refusedStateIsNoChange_data()
    {
        QTest::addColumn<int>("states");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in range") << 2 << 1 << true;
        QTest::newRow("last of three") << 3 << 2 << true;
        // A new switch is at state 0, so writing 0 changes nothing.
        QTest::newRow("unchanged") << 2 << 0 << false;
        // Two states are 0 and 1, so 2 is the first value refused.
        QTest::newRow("one past the last") << 2 << 2 << false;
        QTest::newRow("far out of range") << 3 << 200 << false;
        // Byte(-1) is 255, which is beyond the two states. The press reports 255 and the switch
        // stays at 0.
        QTest::newRow("negative") << 2 << -1 << false;
    }
    void refusedStateIsNoChange()
    {
        QFETCH(int, states);
        QFETCH(int, state);
        QFETCH(bool, taken);
        cUiNetFixture net;
        cSwitchWidget widget;
        widget.SetNumberOfStates(UWORD(states));
        cSwitchControlDriverWrapper wrapper(&widget, "Range Switch");
        QSignalSpy pressed(wrapper.GetDriver(), &cSwitchWidgetDriver::Pressed);
        QSignalSpy changed(wrapper.GetDriver(), &cSwitchWidgetDriver::StateChanged);

        net.Send(wrapper.GetAudioObject()->GetHandle(), 0x1000, Byte(state));
        QCOMPARE(pressed.count(), 1);
        // The press carries the state that was asked for, even when the switch refuses it.
        QCOMPARE(pressed.first().at(0).value<UBYTE>(), UBYTE(state));
        QCOMPARE(changed.count(), taken ? 1 : 0);
        QCOMPARE(widget.mCurrentState.load(), taken ? UBYTE(state) : UBYTE(0));
    }

    void driverWithoutControlKeepsTheState()
    {
        cUiNetFixture net;
        // With no control to ask, the driver stores the state itself and sets no limit that would
        // stop a 7.
        cSwitchWidgetDriver driver(nullptr, "Bare Switch");
        QSignalSpy changed(&driver, &cSwitchWidgetDriver::StateChanged);
        net.Send(driver.NetObject()->GetHandle(), 0x1000, Byte(7));
        QCOMPARE(driver.ReadSwitch(), UBYTE(7));
        driver.SetSwitchValue(3);
        QCOMPARE(driver.ReadSwitch(), UBYTE(3));
        // The state changed twice, to 7 and then to 3, but one signal came: the network write
        // announces its change, SetSwitchValue does not.
        QCOMPARE(changed.count(), 1);
        // Relative changes are not a plain switch's business.
        net.Send(driver.NetObject()->GetHandle(), 0x1001, Word(5));
        QCOMPARE(driver.ReadSwitch(), UBYTE(3));
    }

    void controlNames_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("widget drops m") << true << "mLevel" << "Level";
        QTest::newRow("object keeps m") << false << "mLevel" << "mLevel";
        QTest::newRow("widget null") << true << QString() << QString();
        QTest::newRow("object null") << false << QString() << QString();
    }
    void controlNames()
    {
        QFETCH(bool, widget);
        QFETCH(QString, name);
        QFETCH(QString, objectName);
        // Must be a named variable, because text points into its bytes until SetName has run.
        const QByteArray latin = name.toLatin1();
        // A null name is passed on as a null pointer, to test that SetName accepts one and clears
        // the name.
        const char* text = name.isNull() ? nullptr : latin.constData();
        cSwitchWidget switchWidget;
        cTestSwitchControl control;
        QObject* named = widget ? static_cast<QObject*>(&switchWidget) : &control;
        // Gives the object a name first; otherwise a SetName(nullptr) that did nothing would look
        // the same as one that clears the name.
        named->setObjectName("before");
        if (widget)
            switchWidget.SetName(text);
        else
            control.SetName(text);
        QCOMPARE(named->objectName(), objectName);
        // Naming a control leaves its state at 0.
        QCOMPARE(control.mCurrentState.load(), UBYTE(0));
    }

    // Deleting the control deletes its driver and net object at the first
    // AboutToBeDeleted, while the syscall thread runs; the second signal
    // and the wrapper's own end find nothing left to delete.
    void deletingTheControlDeletesTheDriver_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::newRow("switch widget") << true;
        QTest::newRow("switch object") << false;
    }
    void deletingTheControlDeletesTheDriver()
    {
        QFETCH(bool, widget);
        cRuntimeScope runtime;
        runtime.Start();
        QObject* control = nullptr;
        cSwitchControlDriverWrapper* wrapper = nullptr;
        if (widget) {
            auto* switchWidget = new cSwitchWidget;
            // Nothing in this test deletes the wrapper; it has to go together with the control.
            wrapper = new cSwitchControlDriverWrapper(switchWidget, "Doomed");
            control = switchWidget;
        } else {
            auto* object = new cTestSwitchControl;
            wrapper = new cSwitchControlDriverWrapper(object, "Doomed");
            control = object;
        }
        // A QPointer turns null when its object is destroyed, so both can be checked after the
        // delete without touching freed memory.
        QPointer<cSwitchWidgetDriver> driver(wrapper->GetDriver());
        QPointer<cSwitchControlDriverWrapper> guard(wrapper);
        // Shows that the name was there before, so that its absence at the end means something.
        QVERIFY(Registered("Doomed"));
        // The control is held as a plain QObject, which does not declare this signal, so it has to
        // be looked up by name at run time.
        QSignalSpy deletions(control, SIGNAL(AboutToBeDeleted()));
        delete control;
        QCOMPARE(deletions.count(), 2);
        QVERIFY(!driver);
        QVERIFY(!guard);
        QVERIFY(!Registered("Doomed"));
    }

    // The accumulator counts 256 per entry, and the index is its whole part: 270 / 256 gives entry
    // 1. Its upper limit is the last entry times 256, its lower limit 0.
    void comboBoxSelection_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("pick");  // the user's choice first, -1 for none
        QTest::addColumn<int>("write"); // a state from the network, -1 for none
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("accumulator");
        QTest::addColumn<int>("index");
        // State 9 is cut to the last entry, 3, and 3 x 256 = 768.
        QTest::newRow("4 entries, write 9") << 4 << -1 << 9 << QList<int>{} << 768 << 3;
        // With ten entries a step counts 27, so +10 adds 270 and lands just past the start of
        // entry 1.
        QTest::newRow("10 entries, +10") << 10 << -1 << -1 << QList<int>{10} << 270 << 1;
        // Starts at 1 x 256 = 256; -20 x 27 = -540 would lead to -284, so it stops at 0.
        QTest::newRow("10 entries, below 0") << 10 << -1 << 1 << QList<int>{-20} << 0 << 0;
        // 1000 x 27 = 27000 stops at the last entry, 9 x 256 = 2304.
        QTest::newRow("10 entries, beyond the end") << 10 << -1 << -1 << QList<int>{1000} << 2304 << 9;
        // The user's pick moves the accumulator as well: 2 x 256 + 27 = 539, still entry 2.
        QTest::newRow("user picks 2, +1") << 10 << 2 << -1 << QList<int>{1} << 539 << 2;
        QTest::newRow("write drops the fraction") << 10 << -1 << 4 << QList<int>{} << 1024 << 4;
        // A single entry leaves no room to move, so the written state and all deltas end at 0.
        QTest::newRow("1 entry") << 1 << -1 << 3 << QList<int>{100, -100, 1} << 0 << 0;
        QTest::newRow("empty") << 0 << -1 << 9 << QList<int>{5, -5} << 0 << 0;
        // 200 x 256 does not fit a signed word: the move is not reversed.
        QTest::newRow("large delta, 200 entries") << 200 << -1 << -1 << QList<int>{200} << 50944 << 199;
    }
    void comboBoxSelection()
    {
        QFETCH(int, entries);
        QFETCH(int, pick);
        QFETCH(int, write);
        QFETCH(QList<int>, deltas);
        QFETCH(int, accumulator);
        QFETCH(int, index);
        cUiNetFixture net;
        cComboBoxWidget box;
        Fill(box, entries);
        // The driver is not deleted here; comboBoxExternalController shows that it leaves the
        // registry when its box is deleted.
        auto* driver = new cComboBoxSwitchDriverQObject(&box, "Source Select", nullptr);
        QCOMPARE(box.objectName(), QStringLiteral("Source Select"));
        const UWORD handle = driver->NetObject()->GetHandle();
        // The steps run in a fixed order, pick, write, then deltas, and each starts from the
        // result of the one before.
        if (pick >= 0)
            box.setCurrentIndex(pick);
        if (write >= 0)
            net.Send(handle, 0x1000, Byte(write));
        for (int delta : deltas)
            net.Send(handle, 0x1001, Word(delta));
        // The box takes over states from the network through the GUI event loop, so pending events
        // must run before its index is read.
        QCoreApplication::processEvents();
        QCOMPARE(int(driver->GetDeltaAccumulator()), accumulator);
        QCOMPARE(int(driver->ReadSwitch()), index);
        // An empty box reports -1, while the driver reads 0.
        QCOMPARE(box.currentIndex(), entries == 0 ? -1 : index);
    }

    void comboBoxListOpenAndClose()
    {
        cComboBoxWidget box;
        Fill(box, 3);
        box.resize(120, 24);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QStringList journal;
        connect(&box, &cComboBoxWidget::UserControl, &box,
                [&journal](bool open) { journal << (open ? "open" : "closed"); });
        // The picture is for looking at; no check reads it.
        RenderWidget(box).save(QDir::temp().filePath("combobox.png"));
        QSignalSpy indices(&box, SIGNAL(currentIndexChanged(int)));
        box.showPopup();
        box.hidePopup();
        QCOMPARE(journal, (QStringList{"open", "closed"}));
        // Opening and closing the list without choosing must not report a new index.
        QCOMPARE(indices.count(), 0);

        box.ConnectedToExternalControl();
        // Connecting twice and disconnecting once ends up disconnected, so the state is a flag and
        // not a count.
        box.ConnectedToExternalControl();
        QVERIFY(box.IsControlConnected());
        box.DisconnectedFromExternalControl();
        QVERIFY(!box.IsControlConnected());
    }

    void comboBoxExternalController()
    {
        cUiNetFixture net(0x200, true);
        cTestControllerManager manager;
        std::unique_ptr<cComboBoxWidget> box(new cComboBoxWidget);
        Fill(*box, 4);
        new cComboBoxSwitchDriverQObject(box.get(), "Zone Select", &manager);

        // Emitting the signal stands in for opening the list, so no popup has to be shown.
        emit box->UserControl(true);
        QVERIFY(box->IsControlConnected());
        QCOMPARE(manager.GetCurrentWidget(), box.get());
        // Opening while attached does nothing more.
        emit box->UserControl(true);
        emit box->UserControl(false);
        QVERIFY(!box->IsControlConnected());
        // One link and one unlink, although the list was opened twice: the second opening queued
        // nothing.
        QCOMPARE(QueuedLinks(),
                 (QStringList{"link Zone Select 0x1001 > Test Controller 0x1004 both",
                              "unlink Zone Select 0x1001 > Test Controller 0x1004 both"}));
        // Closing while released does nothing either.
        emit box->UserControl(false);
        // The two entries read above are still queued, and no third has joined them.
        QCOMPARE(QueuedLinks().size(), 2);

        // Deleting the box while attached: the manager forgets it quietly.
        emit box->UserControl(true);
        box.reset();
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
        QVERIFY(!Registered("Zone Select"));
    }

    // A state written through the driver on another thread: the driver
    // reads it back at once, and the face shows it once the GUI thread runs.
    void switchWrittenFromAnotherThread()
    {
        cRuntimeScope runtime;
        // The widget gets a bare pointer, so the set is declared before it and is destroyed after
        // it.
        std::unique_ptr<cSwitchImages> images(MakeRedBlueImages());
        cSwitchWidget widget;
        widget.resize(100, 40);
        widget.SetSwitchImages(images.get());
        widget.SetOffsets(2, 4, 6, 8);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        cSwitchControlDriverWrapper wrapper(&widget, "Threaded Switch");
        QSignalSpy changes(&widget, &cSwitchWidget::StateChangedSignal);
        runtime.Start();

        // Starts at a value that no state can have, so a thread that never stored its result would
        // show.
        std::atomic<int> readBack{-1};
        cSwitchWidgetDriver* driver = wrapper.GetDriver();
        std::thread writer([&] {
            // The lock covers both the write and the read, which belong together.
            cSyscallPollLocker lock;
            driver->WriteSwitch(1);
            readBack = driver->ReadSwitch();
        });
        // The GUI thread is blocked here, so the value read back cannot depend on any event it
        // handles.
        writer.join();
        QCOMPARE(readBack.load(), 1);
        // Waits with the event loop running, which lets the widget learn of the new state; the
        // limit is 60 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 60000);
        const QImage image = RenderWidget(widget);
        image.save(QDir::temp().filePath("switch-threaded.png"));
        QCOMPARE(image.pixelColor(50, 18), QColor(Qt::blue));
        // The offsets are top 2, right 4, bottom 6 and left 8: 100 - 8 - 4 = 88 wide and 40 - 2 -
        // 6 = 32 high.
        QCOMPARE(PaintedRect(image), QRect(8, 2, 88, 32));
    }

    // The network selects and scrolls a shown combo box on the syscall
    // thread; the box follows on the GUI thread.
    void comboBoxDrivenFromTheSyscallThread()
    {
        // Declared first, so it is destroyed last, after the box.
        cRuntimeScope runtime;
        cComboBoxWidget box;
        Fill(box, 10);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* driver = new cComboBoxSwitchDriverQObject(&box, "Threaded Combo", nullptr);
        const UWORD handle = driver->NetObject()->GetHandle();
        runtime.Start();
        // Builds a message with the driver's handle as both source and target and hands it to the
        // syscall layer, without the net fixture the other tests use.
        auto post = [handle](UWORD method, const QByteArray& payload) {
            cTBNetMessage message(UWORD(payload.size()));
            for (int i = 0; i < payload.size(); ++i)
                message.SetDataBufferUBYTE(UBYTE(payload.at(i)), UWORD(i));
            message.mConnectionId = LOCAL_CONNECTION;
            message.mDestination = handle;
            message.mSource = handle;
            message.mMethod = method;
            SyscallSendMessage(message);
        };
        post(0x1000, Byte(6));
        QTRY_COMPARE_WITH_TIMEOUT(box.currentIndex(), 6, 60000);
        post(0x1001, Word(-27)); // 27 x 27 = 729: from 1536 to 807, entry 3
        // 807 / 256 is a little over 3, so entry 3 is shown.
        QTRY_COMPARE_WITH_TIMEOUT(box.currentIndex(), 3, 60000);
        // The other direction: a choice made in the box has to reach the driver.
        box.setCurrentIndex(8);
        QTRY_COMPARE_WITH_TIMEOUT(int(driver->ReadSwitch()), 8, 60000);
    }

private:
    cWidgetGlobals* mGlobals = nullptr;
};

ZRM_TEST_MAIN(tst_SwitchDrivers)

} // namespace ZRM_TOPIC

#include "tst_switchdrivers.moc"
