/*
 * Runs the connection to one unit from login to teardown, and keeps the recent-unit lists,
 * colours, modifier keys and event-log forwarding around it. Connecting is a chain of steps that
 * each wait for a signal: discovery identifies the unit, its boot status and version are checked,
 * the mixer configuration and user profiles are fetched, and the strips are made once the login is
 * accepted. A failed step, refused login, disconnection or lost link ends in
 * CleanupAfterConnectionFailed. The discovery, configuration, profile and event-log objects are
 * created under SyscallMessagesPollLock.
 */
#include "cSystemManager.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "routing/cAssignsHub.h"
#include "routing/cChannelStatusBackend.h"
#include "cDiscoveryObject.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cMeteringRepeaterBase.h"
#include "audio/cMonitoringNetObject.h"
#include "cMultiUnitFinder.h"
#include "cNetworkConnection.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSwitchDrivers.h"
#include "cSystemBuilder.h"
#include "cTBNetTCPServer.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/cZoneZoneCrossBackend.h"
#include "clock/cDateTimeUIManager.h"
#include "log/cEventLogClient.h"
#include "log/cEventLogView.h"
#include "shell/SystemVersion.h"
#include "users/cOfflineCredentials.h"
#include "users/cUIUserProfileManager.h"
#include "users/cUserProfileQObj.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <cstring>

const char* const cSystemManager::FIND_STRING = "Tamarind Find";
const char* const cSystemManager::HELP_VIEWER_MISSING_MESSAGE =
    "The help viewer could not be started.\nInstall the Qt 5 help viewer (qt5-assistant) to read the help.";
const char* const cSystemManager::HELP_COLLECTION_MISSING_MESSAGE =
    "The help is not installed on this computer:\n%1 was not found.";

namespace
{
// The unit's firmware version that this application speaks to.
constexpr UBYTE COMPATIBLE_MAJOR = 1;
constexpr UBYTE COMPATIBLE_MINOR = 0;
constexpr UBYTE COMPATIBLE_THIRD = 3;

// Positions of the three version digits in the finder's information text
// {"V":["1","0","3"], "N":"...", "REV":"..."}.
constexpr int VERSION_DIGIT_POSITIONS[3] = {7, 11, 15};
// The third digit sits at index 15, so the text must have 16 characters before the positions above
// may be read.
constexpr int MIN_INFORMATION_LENGTH = 16;

// A character above 255 does not fit; it becomes zero instead of being cut down to another
// character that could pass for a digit.
char Latin1OrZero(QChar c)
{
    return c.unicode() > 255 ? '\0' : static_cast<char>(c.unicode());
}
} // namespace

cSystemManager::cSystemManager(quint16 offlineServerPort)
    : QObject(nullptr), mOfflineServerPort(offlineServerPort)
{
    mHelpViewerPath = cFileLocations::AssistantPath();
    mCurrentUserPermissions = new cUserPermissionsQuery(this);

    // The event-log view raises its own early errors queued; the manager
    // forwards every view signal under the same name.
    mEventLogView = new cEventLogView(this);
    connect(mEventLogView, &cEventLogView::errorOccurred, this, &cSystemManager::errorOccurred);
    connect(mEventLogView, &cEventLogView::notificationOccurred, this, &cSystemManager::notificationOccurred);
    connect(mEventLogView, &cEventLogView::forceViewToLatestError, this, &cSystemManager::forceViewToLatestError);
    connect(mEventLogView, &cEventLogView::forceViewToLatestNotification, this,
            &cSystemManager::forceViewToLatestNotification);
    connect(mEventLogView, &cEventLogView::unitEventOccurred, this, &cSystemManager::unitEventOccurred);
    connect(mEventLogView, &cEventLogView::localEventOccurred, this, &cSystemManager::localEventOccurred);
    connect(mEventLogView, &cEventLogView::oldEventsSuppressed, this, &cSystemManager::oldEventsSuppressed);
    connect(mEventLogView, &cEventLogView::writeFailedSignal, this,
            [this](const QString& message) { showMainDialog(message, false); });
    connect(mEventLogView, &cEventLogView::eventLogUnitChanged, this, &cSystemManager::eventLogUnitChanged);
    connect(mEventLogView, &cEventLogView::eventLogLocalChanged, this, &cSystemManager::eventLogLocalChanged);
    connect(mEventLogView, &cEventLogView::eventLogCombinedChanged, this, &cSystemManager::eventLogCombinedChanged);
    // Queued, so that the slot runs from the event loop and not inside the emit; it then passes
    // the error on as errorOccurred.
    connect(this, &cSystemManager::errorOccurredBeforeStartedSignal, this,
            &cSystemManager::errorOccurredBeforeStartedSlot, Qt::QueuedConnection);

    SyscallMessagesPollLock();
    mLocalEventLogClient = new cEventLogClient("SM Local Event Log Client");
    SyscallMessagesPollUnLock();
    connect(mLocalEventLogClient, &cEventLogClient::PriorEventsOccurred, this,
            &cSystemManager::PriorEventsOccurredLocal);
    connect(mLocalEventLogClient, &cEventLogClient::EventOccurred, this, &cSystemManager::EventOccurredLocal);
    mEventLogView->SetLocalEventLogClient(mLocalEventLogClient);
    // Linked last: the signals and the view must be in place before the server can deliver prior
    // events, or those would go unheard.
    mLocalEventLogClient->LinkToServer("Event Log Server", true, true);

    ReadLastConnectedUnits();

    if (gMultiUnitFinder) {
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitFound, this,
                &cSystemManager::AvailableUnitsForConnectionChangedSlot);
        connect(gMultiUnitFinder, &cMultiUnitFinder::UnitLost, this,
                &cSystemManager::AvailableUnitsForConnectionChangedSlot);
    }

    if (cNetworkConnection* network = cNetworkConnection::Instance()) {
        // The watchdog reports a loss on its own thread.
        connect(network, &cNetworkConnection::LostComms, this,
                [this](UWORD connectionId, std::string) { emit HostLostCommsInternalSignal(connectionId); },
                Qt::DirectConnection);
        connect(network, &cNetworkConnection::ConnectionDisconnected, this,
                [this](UWORD connectionId, std::string, bool, QAbstractSocket::SocketError) {
                    emit HostDisconnectedInternalSignal(connectionId);
                },
                Qt::DirectConnection);
    }
    // The direct lambdas above run on the emitting thread, so they only pass on the connection id.
    // These queued connections bring the real handling, which deletes objects and shows dialogs,
    // to the manager's own thread.
    connect(this, &cSystemManager::HostLostCommsInternalSignal, this,
            [this](UWORD connectionId) { HostLostComms(connectionId, std::string()); }, Qt::QueuedConnection);
    connect(this, &cSystemManager::HostDisconnectedInternalSignal, this,
            [this](UWORD connectionId) { HostDisconnected(connectionId, std::string()); }, Qt::QueuedConnection);

    mFLiConfigs = new QQmlObjectListModel<cFLiConfig>(this);
    mAvailableUnitsForConnection = new QQmlObjectListModel<cAvailableUnit>(this);
    mAvailableRecentUnits = new QQmlObjectListModel<cAvailableUnit>(this);
    mAvailableUnitsExcludingRecent = new QQmlObjectListModel<cAvailableUnit>(this);
    mInputChannelBackends = new QQmlObjectListModel<cInputChannelBackend>(this);
    mZoneChannelBackends = new QQmlObjectListModel<cZoneChannelBackend>(this);
    mGroupBackends = new QQmlObjectListModel<cGroupBackend>(this);

    mUpdaterBackend = new cUpdaterBackend(*this);
    // Takes in the units found before the finder's signals were connected. It needs the list
    // models made above and the recent names read earlier, so it cannot move further up.
    AvailableUnitsForConnectionChangedSlot();
    mXOverGraphBackend = new cXOverGraphBackend(*this);
    // Deleted through its parent, unlike the updater, which the destructor unregisters itself.
    mXOverGraphBackend->setParent(this);

    mTemplateConfigList = cConfigurationArchive::TemplateConfigList(cFileLocations::TemplateShowPath());
    mConfigurationArchive = new cConfigurationArchive(*this, this);
}

cSystemManager::~cSystemManager()
{
    ClearModels();
    CleanupAfterConnectionFailed();

    SyscallMessagesPollLock();
    if (mLocalEventLogClient) {
        // The view lets go of the client, and its signals are cut, before the delete, so that
        // nothing here still points to it afterwards.
        mEventLogView->SetLocalEventLogClient(nullptr);
        disconnect(mLocalEventLogClient, nullptr, this, nullptr);
        delete mLocalEventLogClient;
        mLocalEventLogClient = nullptr;
    }
    DeleteUnitCore();
    mInputChannelBackends->deleteLater();
    mZoneChannelBackends->deleteLater();
    mGroupBackends->deleteLater();
    if (mUpdaterBackend) {
        mUpdaterBackend->UnregisterAndDeleteLater();
        mUpdaterBackend = nullptr;
    }
    SyscallMessagesPollUnLock();

    if (mHelpViewer) {
        if (mHelpViewer->state() != QProcess::NotRunning) {
            // Asked to quit first and killed only after the time-out. The second wait lets a
            // killed process end before its QProcess object is deleted.
            mHelpViewer->terminate();
            if (!mHelpViewer->waitForFinished(HELP_FINISH_TIMEOUT_MS))
                mHelpViewer->kill();
            mHelpViewer->waitForFinished(HELP_FINISH_TIMEOUT_MS);
        }
        delete mHelpViewer;
        mHelpViewer = nullptr;
    }
}

QString cSystemManager::version() const
{
    return QString::fromLatin1(SYSTEM_VERSION_TEXT);
}

QString cSystemManager::templateLocation() const
{
    return cFileLocations::TemplateShowPath();
}

// ---------------------------------------------------------------- busy

bool cSystemManager::isBusy() const
{
    // A forced link pending for an input or zone backend counts as busy too, so the result can
    // stay true after SetIsBusy(false).
    return mBusy || mPendingInputBackend || mPendingZoneBackend;
}

void cSystemManager::SetIsBusy(bool busy)
{
    if (mBusy == busy)
        return;
    mBusy = busy;
    emit isBusyChanged();
}

void cSystemManager::SetZoneMixConfigChangedBusy()
{
    mZoneMixConfigChangePending = true;
    SetIsBusy(true);
}

// ---------------------------------------------------------------- unit lists

QString cSystemManager::VersionFromInformation(const QString& information)
{
    // These defaults give "0.0X" for a text too short to hold a version. Digits 1, 0 and 3 give
    // "1.03": there is no dot between the last two.
    char digits[3] = {'0', '0', 'X'};
    if (information.size() >= MIN_INFORMATION_LENGTH) {
        for (int i = 0; i < 3; ++i)
            digits[i] = Latin1OrZero(information.at(VERSION_DIGIT_POSITIONS[i]));
    }
    QString text;
    text += QChar::fromLatin1(digits[0]);
    text += QLatin1Char('.');
    text += QChar::fromLatin1(digits[1]);
    text += QChar::fromLatin1(digits[2]);
    return text;
}

QString cSystemManager::RevisionFromInformation(const QString& information)
{
    static const QString marker = QStringLiteral("\"REV\":\"");
    const int at = information.indexOf(marker);
    // The text opens with a brace, so the marker cannot stand at index 0; that counts as not
    // found, like -1.
    if (at <= 0)
        return QString();
    const int start = at + marker.size();
    const int end = information.indexOf(QLatin1Char('"'), start);
    // A missing closing quote gives -1 and an empty value gives end equal to start; both return an
    // empty string. The marker followed by B2 and a quote returns "B2".
    if (end <= start)
        return QString();
    return information.mid(start, end - start);
}

void cSystemManager::AvailableUnitsForConnectionChangedSlot()
{
    // This list holds every item and the two others repeat the same pointers, so going through it
    // covers all three. deleteLater acts from the event loop, after the lists below have been
    // emptied.
    for (int i = 0; i < mAvailableUnitsForConnection->count(); ++i)
        mAvailableUnitsForConnection->at(i)->deleteLater();
    mAvailableUnitsForConnection->clear();
    mAvailableRecentUnits->clear();
    mAvailableUnitsExcludingRecent->clear();

    // Starts with all recent names and loses each one that is found, which leaves the recent units
    // out of reach. With recent A, B and found B, C: A is unavailable, B goes to the recent list
    // and C to the other.
    mUnavailableRecentUnits = mLastConnectedUnits;
    const QList<sUnit> found = gMultiUnitFinder
                                   ? gMultiUnitFinder->GetFoundUnitsOfFindString(QString::fromLatin1(FIND_STRING))
                                   : QList<sUnit>();
    QList<cAvailableUnit*> items;
    for (const sUnit& unit : found) {
        const QString version = VersionFromInformation(unit.mInformation);
        // Compared in the form VersionFromInformation builds, so it stands for 1.0.3. It must
        // change together with the COMPATIBLE_ constants checked on connecting, or the list would
        // call for updates that connecting does not, or the reverse.
        const bool requiresUpdate = version != QLatin1String("1.03");
        auto* item = new cAvailableUnit(unit.mName, version, RevisionFromInformation(unit.mInformation),
                                        requiresUpdate, mAvailableUnitsForConnection);
        items.append(item);
        if (mUnavailableRecentUnits.contains(unit.mName)) {
            mUnavailableRecentUnits.removeAll(unit.mName);
            mAvailableRecentUnits->append(item);
        } else {
            mAvailableUnitsExcludingRecent->append(item);
        }
    }
    mAvailableUnitsForConnection->append(items);
    emit unavailableRecentUnitsChanged();
}

// ---------------------------------------------------------------- recent units

void cSystemManager::ReadLastConnectedUnits()
{
    QFile file(cFileLocations::RecentUnitsFilePath());
    // Without a file, as before the first connection, the list stays empty.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // One name per line, the latest connected first, as WriteLastConnectedUnits stores them.
    QTextStream stream(&file);
    while (!stream.atEnd())
        mLastConnectedUnits.append(stream.readLine());
}

// Callers take over the new list only when this returns true, so that the list in memory keeps
// matching the file. On false the earlier file is still there.
bool cSystemManager::WriteLastConnectedUnits(const QStringList& units)
{
    const QString path = cFileLocations::RecentUnitsFilePath();
    // Opening the file does not create its directory; mkpath does, and is content if it exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the file and renamed over it once whole, so that a
    // full disk never leaves it cut or empty. commit() does not see a
    // failed write of what is still buffered: flushed first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        TRACE_ERR("Could not open file %s", path.toLocal8Bit().constData());
        return false;
    }
    QTextStream stream(&file);
    for (const QString& name : units)
        stream << name << "\n";
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.flush() || !file.commit()) {
        TRACE_ERR("Recent units not written to %s: %s", path.toLocal8Bit().constData(),
                  file.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

void cSystemManager::UpdateLastConnected(const QString& name)
{
    QStringList units = mLastConnectedUnits;
    // Moves the name to the front without leaving a second copy: A, B, C becomes C, A, B after
    // connecting to C. A new name pushes the oldest out once the list exceeds MAX_RECENT_UNITS.
    if (units.isEmpty() || units.first() != name) {
        units.removeAll(name);
        units.prepend(name);
        while (units.size() > MAX_RECENT_UNITS)
            units.removeLast();
    }
    if (WriteLastConnectedUnits(units))
        mLastConnectedUnits = units;
    AvailableUnitsForConnectionChangedSlot();
}

void cSystemManager::SetRecentUnits(const QStringList& units)
{
    // The user asked for this edit, so a failed save is shown in a dialog, and the list stays as
    // it was. UpdateLastConnected, which runs as a side effect of connecting, leaves a failure to
    // the trace.
    if (!WriteLastConnectedUnits(units)) {
        showMainDialog(QStringLiteral("Unable to save the recent units list"), false);
        return;
    }
    mLastConnectedUnits = units;
    AvailableUnitsForConnectionChangedSlot();
    emit lastConnectedUnitsChanged();
}

void cSystemManager::removeRecentUnit(QString Name)
{
    QStringList units = mLastConnectedUnits;
    units.removeAll(Name);
    SetRecentUnits(units);
}

void cSystemManager::clearRecentUnits()
{
    SetRecentUnits(QStringList());
}

// ---------------------------------------------------------------- colours

namespace
{
// The colours for indices 0 to 7, built once when Palette is first called. Index 7 is the one
// light colour, which is why contrastColourForIndex answers black for it and white for the rest; a
// change to the table must keep the two in step.
struct sPalette {
    QColor mColours[8];
    sPalette()
    {
        const int rgb[8][3] = {{50, 50, 50},  {116, 0, 0},   {0, 78, 0},    {110, 110, 0},
                               {0, 99, 150}, {61, 34, 134}, {22, 114, 114}, {220, 220, 220}};
        for (int i = 0; i < 8; ++i)
            mColours[i] = QColor(rgb[i][0], rgb[i][1], rgb[i][2]);
    }
};
const sPalette& Palette()
{
    static const sPalette palette;
    return palette;
}
} // namespace

QColor cSystemManager::colourForIndex(UBYTE Index) const
{
    // An index past the table is traced and drawn as colour 0, so that the array is not read
    // beyond its end.
    if (Index > 7) {
        TRACE_ERR("Invalid colour index requested");
        Index = 0;
    }
    return Palette().mColours[Index];
}

QColor cSystemManager::contrastColourForIndex(UBYTE Index) const
{
    if (Index > 7) {
        TRACE_ERR("Invalid colour index requested");
        Index = 0;
    }
    return Index == 7 ? QColor(Qt::black) : QColor(Qt::white);
}

// ---------------------------------------------------------------- keys

bool cSystemManager::eventFilter(QObject* watched, QEvent* event)
{
    // The modifiers of the last input event, which every key and mouse
    // event carries.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    // Compared with the stored state, so that the signal goes out only when the key goes down or
    // up and not for every event that passes.
    if (shift != mShiftKeyDown) {
        mShiftKeyDown = shift;
        emit shiftKeyDownChanged();
    }
    if (control != mControlKeyDown) {
        mControlKeyDown = control;
        emit controlKeyDownChanged();
    }
    // The base filter returns false, so the event goes on to its target; this filter only
    // observes.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- event logs

QList<QObject*> cSystemManager::eventLogUnit() const { return mEventLogView->eventLogUnit(); }
QList<QObject*> cSystemManager::eventLogLocal() const { return mEventLogView->eventLogLocal(); }
QList<QObject*> cSystemManager::eventLogCombined() const { return mEventLogView->eventLogCombined(); }

void cSystemManager::PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Complete)
{
    mEventLogView->PriorEventsOccurredLocal(Events, Complete);
}

void cSystemManager::EventOccurredLocal(sTraceEvent Event)
{
    mEventLogView->EventOccurredLocal(Event);
}

void cSystemManager::PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Complete)
{
    mEventLogView->PriorEventsOccurredUnit(Events, Complete);
}

void cSystemManager::EventOccurredUnit(sTraceEvent Event)
{
    mEventLogView->EventOccurredUnit(Event);
}

void cSystemManager::errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText)
{
    emit errorOccurred(whichComboEntry, errorText);
}

void cSystemManager::writeEventLogs(QUrl Location)
{
    mEventLogView->writeEventLogs(Location, connectedToUnit(), mConnectedUnitName, mConnectedUnitNameOrAddress);
}

void cSystemManager::suppressOldEvents()
{
    mEventLogView->suppressOldEvents();
}

// ---------------------------------------------------------------- connecting

ULONG cSystemManager::EncryptPassword(const QString& password)
{
    return cEncryption::EncryptPasswordText(password);
}

void cSystemManager::showMainDialog(QString dialogMessage, bool jumpToUnitTab)
{
    emit showMainDialogSignal(dialogMessage, jumpToUnitTab);
}

void cSystemManager::ShowMainDialogLater(const QString& dialogMessage)
{
    // Queued, so that the dialog is raised from the event loop and not inside the caller's work.
    // The method is looked up by name at run time: renaming showMainDialog or changing its
    // argument types would still compile but fail here.
    QMetaObject::invokeMethod(this, "showMainDialog", Qt::QueuedConnection, Q_ARG(QString, dialogMessage),
                              Q_ARG(bool, false));
}

void cSystemManager::connectToUnit(QString UnitName, QString UserName, QString Password)
{
    ConnectToUnitInternal(UnitName, UserName, EncryptPassword(Password));
}

void cSystemManager::ConnectToUnitWithPasswordValue(const QString& unitName, const QString& userName,
                                                    ULONG passwordValue)
{
    // The value is passed on as it is, so it must be what EncryptPassword yields for the password.
    ConnectToUnitInternal(unitName, userName, passwordValue);
}

void cSystemManager::ConnectToUnitInternal(const QString& unitName, const QString& userName,
                                           ULONG passwordValue)
{
    // One connection at a time: until the cleanup has cleared the discovery object, a further
    // attempt is dropped without a message. The test comes first so that a second call cannot
    // overwrite the name and credentials of the attempt under way.
    if (mDiscoveryObject)
        return;
    // The name or address becomes the prefix of every object path; a cut
    // prefix would name another unit's objects.
    const QByteArray latin1 = unitName.toLatin1();
    if (unitName.isEmpty() || latin1.size() > MAX_UNIT_NAME_OR_ADDRESS) {
        TRACE_ERR("Unit name or address of %d characters refused (1 to %d)", static_cast<int>(unitName.size()),
                  MAX_UNIT_NAME_OR_ADDRESS);
        return;
    }

    mEventLogView->ResetUnitEventLog();

    mUserName = userName;
    mPasswordValue = passwordValue;
    mConnectionState = CONNECTING;
    mConnectedUnitName = unitName;
    mConnectedUnitNameOrAddress = unitName;
    mDisconnectRequested = false;
    // Cleared first because memcpy copies no terminator. Otherwise a shorter name would keep the
    // tail of the last one: "Hall" after "StudioB" would read "HallioB".
    std::memset(mUnitPathPrefix, 0, sizeof(mUnitPathPrefix));
    std::memcpy(mUnitPathPrefix, latin1.constData(), static_cast<size_t>(latin1.size()));
    // Links to this unit may be made again (those of an earlier connection
    // to it ended quietly). The in-process unit's paths name no host.
    if (gSystemBuilder)
        gSystemBuilder->SetUnitHost(mKVBox ? nullptr : mUnitPathPrefix);

    emit connectionStatusChanged();
    SetIsBusy(true);

    // Connected before the dispatch lock is released: the enquiry runs on
    // the syscall thread from the moment the object exists, and against the
    // in-process unit it can end before this thread runs again. A signal
    // emitted before the connection would be lost, and the connection would
    // stay "connecting" for good.
    SyscallMessagesPollLock();
    mDiscoveryObject = new cDiscoveryObject(mKVBox ? QString() : unitName, -1);
    // Capped at 0xFFFF because the cast to a 16-bit number would wrap: 65537 would turn into 1.
    // Zero or less leaves the discovery object's own setting.
    if (mIdentificationRetryTicks > 0)
        mDiscoveryObject->SetRetryTicks(UWORD(qMin(mIdentificationRetryTicks, 0xFFFF)));
    connect(mDiscoveryObject, &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
            &cSystemManager::InitialEnquiryCompleteSlot);
    SyscallMessagesPollUnLock();
}

// Called by the discovery object's signal, and again by the timer below while a failed unit's
// event log is awaited. Each pass starts again from the first check.
void cSystemManager::InitialEnquiryCompleteSlot()
{
    // A discovery object that gave up after its tries is finished too, but
    // never found the unit: its boot status is no answer, and taking it for
    // a hardware failure would link to the absent unit's event log and wait
    // for its prior events for good.
    if (!mDiscoveryObject || mDiscoveryObject->GetState() != cDiscoveryObjectBase::FINISHED
        || !mDiscoveryObject->IsFound()) {
        // The cause the network traced for the unit's address, where its
        // last attempt failed; a silent address leaves only the time-out.
        QString cause = QStringLiteral("Timed out");
        if (cNetworkConnection* network = mKVBox ? nullptr : cNetworkConnection::Existing()) {
            const std::string traced =
                network->GetLastConnectFailure(std::string(mConnectedUnitNameOrAddress.toLatin1().constData()));
            if (!traced.empty())
                cause = QString::fromStdString(traced);
        }
        ConnectionFailed(QStringLiteral("Unable to connect to %1 (%2)").arg(mConnectedUnitName, cause));
        return;
    }
    // The unit's links end with the connection it was found on, not with
    // any other connection to its host.
    if (gSystemBuilder && !mKVBox)
        gSystemBuilder->SetUnitConnection(mDiscoveryObject->GetIdentificationConnectionId());
    const int bootStatus = mDiscoveryObject->GetBootStatus();
    // Status 0 lets the connection go on; other values are turned into a failure text by the
    // switch below.
    if (bootStatus == 0) {
        // All three digits must match and no letter may follow: 1.0.3 passes, while 1.0.4 or 1.0.3
        // with a letter is refused.
        if (mDiscoveryObject->GetFirmwareMajor() != COMPATIBLE_MAJOR
            || mDiscoveryObject->GetFirmwareMinor() != COMPATIBLE_MINOR
            || mDiscoveryObject->GetFirmwareThirdDigit() != COMPATIBLE_THIRD
            || mDiscoveryObject->HasFirmwareLetter()) {
            ConnectionFailed(
                QStringLiteral("Unable to connect to %1 (Incompatible version)").arg(mConnectedUnitName));
            return;
        }
        // The user may have entered an address. From here on the name the unit reports is shown,
        // while mConnectedUnitNameOrAddress keeps what was entered, which the network calls need.
        const QString reported = QString::fromLatin1(mDiscoveryObject->GetUnitName());
        if (reported != mConnectedUnitName) {
            mConnectedUnitName = reported;
            emit connectedUnitNameChanged();
        }
        SyscallMessagesPollLock();
        mMixerConfiguration =
            new cSystemManagerMixerConfigurationDiscovery(*this, ConnectedUnitPath("Mixer Configuration"));
        // The chain goes on in UserProfilesReceivedSlot when the profiles have arrived; until then
        // the connection stays busy.
        mUserProfileManager = new cUIUserProfileManager(*this);
        // Before the lock goes, for the same reason as the discovery object.
        connect(mUserProfileManager, &cUIUserProfileManager::InitialInquiryCompleteSignal, this,
                &cSystemManager::UserProfilesReceivedSlot);
        SyscallMessagesPollUnLock();
        return;
    }

    QString failure;
    switch (bootStatus) {
    case 1: failure = QStringLiteral("Failed to connect to LPC"); break;
    case 2: failure = QStringLiteral("Failed to program Mixer FPGA"); break;
    case 3: failure = QStringLiteral("Failed to program Tandem FPGA"); break;
    case 4: failure = QStringLiteral("Failed to program I/O Port FPGA"); break;
    default: failure = QStringLiteral("Unknown error"); break;
    }

    if (!mKVBox) {
        // Show the error once the unit's own account of it has arrived.
        if (!mUnitEventLogClient)
            MakeUnitEventLogClient();
        // Comes back to this slot after PRIOR_EVENTS_RETRY_MS until the prior events are complete.
        // The client stays in its member between passes, so only the first one makes it. The
        // in-process unit skips this wait.
        if (!mUnitEventLogClient->PriorEventsComplete()) {
            QTimer::singleShot(PRIOR_EVENTS_RETRY_MS, this, &cSystemManager::InitialEnquiryCompleteSlot);
            return;
        }
    }
    ConnectionFailed(QStringLiteral("Error connecting to %1...\nHardware failure: %2").arg(mConnectedUnitName, failure));
}

void cSystemManager::ConnectionFailed(const QString& message)
{
    // The callers build the message from mConnectedUnitName before the call, since the cleanup
    // clears that name. The event-log client is released here because a hardware failure may have
    // made one long before any login.
    showMainDialog(message, true);
    ReleaseUnitEventLogClient();
    CleanupAfterConnectionFailed();
}

void cSystemManager::MakeUnitEventLogClient()
{
    SyscallMessagesPollLock();
    mUnitEventLogClient = new cEventLogClient("SM Unit Event Log Client");
    SyscallMessagesPollUnLock();
    connect(mUnitEventLogClient, &cEventLogClient::PriorEventsOccurred, this,
            &cSystemManager::PriorEventsOccurredUnit);
    connect(mUnitEventLogClient, &cEventLogClient::EventOccurred, this, &cSystemManager::EventOccurredUnit);
    mEventLogView->SetUnitEventLogClient(mUnitEventLogClient);
    // The unit's server has the same object name as the local one; only the path prefix tells them
    // apart.
    char path[PATH_SIZE];
    SetConnectedUnitPath(path, "Event Log Server");
    mUnitEventLogClient->LinkToServer(path, true, true);
}

void cSystemManager::ReleaseUnitEventLogClient()
{
    if (!mUnitEventLogClient)
        return;
    disconnect(mUnitEventLogClient, nullptr, this, nullptr);
    // The member and the view's pointer are cleared before the client is told to delete itself, so
    // that neither keeps pointing to an object on its way out.
    cEventLogClient* client = mUnitEventLogClient;
    mUnitEventLogClient = nullptr;
    mEventLogView->SetUnitEventLogClient(nullptr);
    client->UnregisterAndDeleteLater();
}

void cSystemManager::UserProfilesReceivedSlot()
{
    if (!mUserProfileManager)
        return;
    // The strips and banks are made only after the login is accepted; a refused one ends the
    // connection instead.
    if (mUserProfileManager->VerifyCredentialsAndSetCurrentUser(mUserName, mPasswordValue)) {
        CreateStripsAndBanks();
        emit userProfileManagerChanged();
        // Copied before the signal below goes out, so that its listeners already read the new
        // user's permissions.
        if (cUserProfileQObj* profile = mUserProfileManager->currentUserProfile())
            mCurrentUserPermissions->setPermissions(profile->permissions());
        emit currentUserPermissionsChanged();
        return;
    }
    // Shown before the cleanup, which clears the name used in this text.
    showMainDialog(QStringLiteral("Unable to connect to %1 (invalid user/password)").arg(mConnectedUnitNameOrAddress),
                   true);
    CleanupAfterConnectionFailed();
}

void cSystemManager::changeUser(QString UserName, QString Password)
{
    if (!connectedToUnit() || !mUserProfileManager)
        return;
    if (mUserProfileManager->VerifyCredentialsAndSetCurrentUser(UserName, EncryptPassword(Password))) {
        if (cUserProfileQObj* profile = mUserProfileManager->currentUserProfile())
            mCurrentUserPermissions->setPermissions(profile->permissions());
        emit currentUserPermissionsChanged();
        return;
    }
    // A refused change of user leaves the connection up and the permissions as they were, whereas
    // a refused login on connecting ends it.
    showMainDialog(QStringLiteral("Invalid user/password"), false);
}

void cSystemManager::NotifyOfCurrentUserPermissionsChanged()
{
    // Without a current profile the permissions stay as last set, yet the signal still goes out.
    if (mUserProfileManager)
        if (cUserProfileQObj* profile = mUserProfileManager->currentUserProfile())
            mCurrentUserPermissions->setPermissions(profile->permissions());
    emit currentUserPermissionsChanged();
}

QString cSystemManager::disconnectFromUnitConfirm() const
{
    // The text is a question to put to the user before disconnecting; an empty one means there is
    // nothing to ask.
    if (mAudioPlaybackBackend && mAudioPlaybackBackend->filesRemaining())
        return QStringLiteral(
            "There are audio files being uploaded!\nDisconnecting will cancel unfinished uploads.\nDisconnect anyway?");
    return QString();
}

void cSystemManager::WaitForSystemBuilder()
{
    // Called only as a connection ends. A head waiting for an absent end
    // will not be linked by waiting: its end belongs to this connection's
    // unit or backends, which are going.
    QElapsedTimer waited;
    waited.start();
    // The wait ends when the builder is idle, when the head of its queue waits for an absent end,
    // or after BUILDER_WAIT_MS. In the last two cases links remain, which are dropped below.
    while (gSystemBuilder && gSystemBuilder->IsBusy() && !gSystemBuilder->IsWaitingForEnd()
           && waited.elapsed() < BUILDER_WAIT_MS)
        Wait(1);
    if (!gSystemBuilder || !gSystemBuilder->IsBusy())
        return;
    // What is still queued would outlive the objects it names: a link to a
    // backend that the next connection makes again only after its own first
    // links would wait for it for good, and that connection with it.
    SyscallMessagesPollLock();
    // Asked again under the lock, because the builder may have finished since the test above.
    if (gSystemBuilder->IsBusy()) {
        TRACE_ERR("%d links of the ending connection not made; dropped",
                  int(gSystemBuilder->GetNumberOfQueuedCommands()));
        gSystemBuilder->ReportCurrentLinkAsAnError();
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
    SyscallMessagesPollUnLock();
}

void cSystemManager::ClearPendingForcedLinks()
{
    // isBusy reads both pointers, but no signal is sent here: the caller has to emit
    // isBusyChanged, as disconnectFromUnit does.
    mPendingInputBackend = nullptr;
    mPendingZoneBackend = nullptr;
}

void cSystemManager::disconnectFromUnit()
{
    // Only a finished connection can be ended here, and only once: mDisconnectRequested holds off
    // further calls until HostDisconnected, run when the network reports the end, clears it.
    if (mConnectionState != CONNECTED || mDisconnectRequested)
        return;
    monitorClear();
    ClearPendingForcedLinks();
    emit isBusyChanged();
    mDisconnectRequested = true;

    // The links still queued for the unit end with the connection, without
    // a word each: the dialog says it once.
    if (gSystemBuilder)
        gSystemBuilder->EndUnitLinks();
    WaitForSystemBuilder();

    // The in-process unit has no network connection whose end could be reported, so the handler is
    // called directly, with the id that it compares.
    if (mKVBox) {
        HostDisconnected(mDiscoveryObject ? mDiscoveryObject->GetIdentificationConnectionId() : 0, std::string());
        return;
    }
    // Requested before the network is told to disconnect, while the unit can still be reached.
    if (mDiscoveryObject)
        mDiscoveryObject->RequestSyncFS();
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->DisconnectFromHost(std::string(mConnectedUnitNameOrAddress.toLatin1().constData()));
}

void cSystemManager::HostDisconnected(UWORD ConnectionId, std::string)
{
    // Other connections end here too, so only the one on which the unit was identified counts.
    // NOT_CONNECTED means that its end was handled already; a second report must not show another
    // dialog.
    if (!mDiscoveryObject || mDiscoveryObject->GetIdentificationConnectionId() != ConnectionId
        || mConnectionState == NOT_CONNECTED)
        return;
    if (gSystemBuilder)
        gSystemBuilder->EndUnitLinks();
    mDisconnectRequested = false;
    mConnectionState = NOT_CONNECTED;
    // With no unit name this is a unit being updated, whose reboot ends the connection as
    // expected: the pop-ups are then left open.
    if (!mConnectedUnitName.isEmpty()) {
        emit forceCloseAllPopups(false);
        showMainDialog(QStringLiteral("Disconnected from %1").arg(mConnectedUnitName), true);
    } else {
        showMainDialog(QStringLiteral("Unit being updated is rebooting"), true);
    }
    ClearModels();
    CleanupAfterConnectionFailed();
}

void cSystemManager::HostLostComms(UWORD ConnectionId, std::string)
{
    if (!mDiscoveryObject || mDiscoveryObject->GetIdentificationConnectionId() != ConnectionId)
        return;
    if (gSystemBuilder)
        gSystemBuilder->EndUnitLinks();
    mConnectionState = NOT_CONNECTED;
    // The name picks the text and is cleared by the cleanup, so the dialog comes first. Unlike
    // HostDisconnected, the pop-ups are closed in both cases.
    if (!mConnectedUnitName.isEmpty())
        showMainDialog(QStringLiteral("Lost connection to %1").arg(mConnectedUnitName), true);
    else
        showMainDialog(QStringLiteral("Warning: Lost comms to unit selected for update"), true);
    emit forceCloseAllPopups(false);
    ClearModels();
    CleanupAfterConnectionFailed();
}

void cSystemManager::CleanupAfterConnectionFailed()
{
    // Failed attempts, ended connections and the destructor all come through here, so any of the
    // objects may be missing; each is tested and its pointer cleared, which lets a second call
    // pass over it. State and names are reset before the first signal, so that its listeners read
    // the new values.
    mConnectionState = NOT_CONNECTED;
    mConnectedUnitName.clear();
    mConnectedUnitNameOrAddress.clear();
    emit connectionStatusChanged();

    // Links that may still wait in the builder's queue: the in-process unit's
    // own, and those whose far ends are the mirrors' hubs (a login refused
    // right after the unit was identified). Deleting their objects under the
    // builder would leave it seeking them for good.
    if (mKVBox || mMixerConfiguration || mUserProfileManager)
        WaitForSystemBuilder();

    SyscallMessagesPollLock();
    if (mUserProfileManager) {
        // The signals are cut first, because the object lives on until its deferred deletion and
        // could otherwise still call the login slot.
        disconnect(mUserProfileManager, nullptr, this, nullptr);
        mUserProfileManager->UnregisterAndDeleteLater();
        mUserProfileManager = nullptr;
    }
    emit userProfileManagerChanged();
    if (mMixerConfiguration) {
        mMixerConfiguration->UnregisterAndDeleteLater();
        mMixerConfiguration = nullptr;
    }
    // Clearing this pointer is what lets ConnectToUnitInternal accept the next attempt.
    if (mDiscoveryObject) {
        disconnect(mDiscoveryObject, nullptr, this, nullptr);
        mDiscoveryObject->UnregisterAndDeleteLater();
        mDiscoveryObject = nullptr;
    }
    // Ends the busy state that ConnectToUnitInternal began.
    SetIsBusy(false);
    DeleteUnitCore();
    SyscallMessagesPollUnLock();
    // isRunningOffline is worked out from mConnectionState, reset above, so its change has to be
    // announced separately.
    emit isRunningOfflineChanged();
}

// ---------------------------------------------------------------- paths

QString cSystemManager::PathPrefixWithSeparator() const
{
    if (mKVBox)
        return QString();
    return QString::fromLatin1(mUnitPathPrefix) + QLatin1Char('/');
}

void cSystemManager::SetConnectedUnitPath(char* destination, const char* objectName)
{
    // The destination must have room for PATH_SIZE characters. For a unit "Hall" the result is
    // "Hall/Event Log Server"; the in-process unit gets the bare object name.
    if (!destination)
        return;
    if (mKVBox) {
        std::snprintf(destination, PATH_SIZE, "%s", objectName);
        return;
    }
    // The name gets the room the prefix and separator leave: a long one is
    // cut exactly where the whole path would be.
    const int room = PATH_SIZE - 2 - int(std::strlen(mUnitPathPrefix));
    // The 2 stands for the separator and the terminator: a prefix of 4 characters leaves PATH_SIZE
    // - 6 for the name. A negative room becomes 0, because printf takes a negative precision as
    // none at all and would no longer limit the name.
    std::snprintf(destination, PATH_SIZE, "%s/%.*s", mUnitPathPrefix, room < 0 ? 0 : room, objectName);
}

const char* cSystemManager::ConnectedUnitPath(const char* objectName)
{
    // The result lives in one shared buffer that the next call overwrites. Use or copy it before
    // then, and never take two results in the same expression.
    SetConnectedUnitPath(mSharedPath, objectName);
    return mSharedPath;
}

// ---------------------------------------------------------------- connection properties

bool cSystemManager::isRunningOffline() const
{
    // Offline means a finished connection to the in-process unit, so this is false while that
    // connection is still being made.
    return mConnectionState == CONNECTED && mKVBox;
}

bool cSystemManager::connectedUnitDHCPEnabled() const
{
    // The discovery object exists from the start of an attempt, so its presence alone is not
    // enough: the connection must be complete before its answers are shown.
    return connectedToUnit() && mDiscoveryObject && mDiscoveryObject->GetDHCP();
}

// A macro because the getter's name is pasted in as a member call. The text is empty unless
// connected, and the macro is undefined again after its last use.
#define DISCOVERY_TEXT(getter)                                                                  \
    ((connectedToUnit() && mDiscoveryObject) ? QString::fromLatin1(mDiscoveryObject->getter()) \
                                             : QString())

QString cSystemManager::connectedUnitIPAddress() const { return DISCOVERY_TEXT(GetIPAddress); }
QString cSystemManager::connectedUnitSubnet() const { return DISCOVERY_TEXT(GetSubnetMask); }
QString cSystemManager::connectedUnitGateway() const { return DISCOVERY_TEXT(GetGateway); }
QString cSystemManager::connectedUnitFirmwareVersion() const { return DISCOVERY_TEXT(GetFirmwareVersion); }
QString cSystemManager::connectedUnitM4Version() const { return DISCOVERY_TEXT(GetLPCVersion); }

#undef DISCOVERY_TEXT

// A missing driver reads as not good, so without a connection's drivers both supplies show false.
bool cSystemManager::psu1Good() const { return mPSU1Driver && mPSU1Driver->value(); }
bool cSystemManager::psu2Good() const { return mPSU2Driver && mPSU2Driver->value(); }

int cSystemManager::numberOfZones() const
{
    // The mixer configuration exists only from the unit's identification to the cleanup; outside
    // that time this getter and those below give 0 or an empty list.
    return mMixerConfiguration ? mMixerConfiguration->NumberOfZones() : 0;
}

int cSystemManager::numberOfSpareChannels() const
{
    return mMixerConfiguration ? mMixerConfiguration->NumberOfSpareChannels() : 0;
}

QList<bool> cSystemManager::inputsStereoConfig() const
{
    return mMixerConfiguration ? mMixerConfiguration->GetInputsStereoConfig() : QList<bool>();
}

QList<bool> cSystemManager::zonesStereoConfig() const
{
    return mMixerConfiguration ? mMixerConfiguration->GetZonesStereoConfig() : QList<bool>();
}

QList<int> cSystemManager::zonesXOverConfig() const
{
    return mMixerConfiguration ? mMixerConfiguration->GetZonesXOverConfig() : QList<int>();
}

void cSystemManager::setInputsStereoConfig(QList<bool> StereoPairs)
{
    // Without a mixer configuration the change is dropped without a message; nothing is kept for a
    // later connection.
    if (mMixerConfiguration)
        mMixerConfiguration->SetInputsStereoConfig(StereoPairs);
}

void cSystemManager::setZonesConfig(int NumberOfZones, QList<bool> StereoPairs, QList<int> XOvers)
{
    // The zone count, stereo pairs and crossovers go in one call, so a caller that changes one of
    // them must pass the present values of the others.
    if (mMixerConfiguration)
        mMixerConfiguration->SetZonesConfig(NumberOfZones, StereoPairs, XOvers, false);
}
