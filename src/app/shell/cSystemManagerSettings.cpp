// The manager's unit settings, accessors, background channel linking, byte
// strings of MIDI and custom IP messages, and the help viewer.

#include "cSystemManager.h"

#include "IPControllerNames.h"
#include "cSystemManagerMixerConfigurationDiscovery.h"
#include "cSystemStartup.h"

#include "TBNetTrace.h"
#include "cDiscoveryObject.h"
#include "cFileLocations.h"
#include "nIPAddressRule.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

namespace
{
// Both limits cut as well as check: changeUnitName and changeNetworkConfig shorten longer text to
// them before it goes to the discovery object.
constexpr int MAX_UNIT_NAME_LENGTH = 16;
constexpr int MAX_NETWORK_TEXT_LENGTH = 15;

// Upper case only: the byte string parser converts its whole input to upper case before asking, so
// "1f" passes there but not here.
bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The character must have passed IsHexDigit; nothing is checked here. '7' gives 7 and 'B' gives 1
// + 10 = 11.
int HexValue(QChar c)
{
    return c <= QLatin1Char('9') ? c.unicode() - '0' : c.unicode() - 'A' + 10;
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(',');
}

// Counts UTF-16 units, 1 to 16 of them. A '/' is refused, being also the character that divides
// unit and object in object paths.
bool IsNameValid(const QString& name)
{
    return name.size() >= 1 && name.size() <= MAX_UNIT_NAME_LENGTH && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\'));
}
} // namespace

// ---------------------------------------------------------------- validation

bool cSystemManager::isIPAddressValid(QString IPAddress) const
{
    return nIPAddressRule::IsIPAddressValid(IPAddress);
}

bool cSystemManager::isUnitNameValid(QString Name) const
{
    return IsNameValid(Name);
}

bool cSystemManager::isIPControllerNameValid(QString Name) const
{
    return IsIPControllerNameValid(Name);
}

// ---------------------------------------------------------------- unit settings

void cSystemManager::changeUnitName(QString Name)
{
    // Giving the connected unit the name it already has sends nothing.
    if (!connectedToUnit() || !mDiscoveryObject || Name == mConnectedUnitName)
        return;
    // One byte more than the longest name and zeroed throughout: the loop writes index 15 at most,
    // so the text is terminated even when all 16 characters are used.
    char name[MAX_UNIT_NAME_LENGTH + 1] = {};
    for (int i = 0; i < MAX_UNIT_NAME_LENGTH && i < Name.size(); ++i) {
        const ushort c = Name.at(i).unicode();
        // A character beyond Latin-1 ends the name.
        name[i] = c > 255 ? '\0' : static_cast<char>(c);
        // Stopping here keeps the characters after the cut from being copied behind the
        // terminator.
        if (name[i] == '\0')
            break;
    }
    mDiscoveryObject->SetUnitName(name);
}

void cSystemManager::changeNetworkConfig(bool DHCPEnabled, QString NewIPAddress, QString NewSubnetMask,
                                         QString NewGateway)
{
    // The byte arrays are named locals because the constData() pointers passed below must stay
    // valid throughout the call. 15 characters hold the longest dotted address, such as
    // 255.255.255.255.
    const QByteArray address = NewIPAddress.left(MAX_NETWORK_TEXT_LENGTH).toLatin1();
    const QByteArray subnet = NewSubnetMask.left(MAX_NETWORK_TEXT_LENGTH).toLatin1();
    const QByteArray gateway = NewGateway.left(MAX_NETWORK_TEXT_LENGTH).toLatin1();
    if (!connectedToUnit() || !mDiscoveryObject)
        return;
    // Nothing is sent unless at least one of the four values differs; then all four go together.
    // The comparison uses the shortened texts, the same ones that would be sent.
    if (DHCPEnabled == mDiscoveryObject->GetDHCP() && address == mDiscoveryObject->GetIPAddress()
        && subnet == mDiscoveryObject->GetSubnetMask() && gateway == mDiscoveryObject->GetGateway())
        return;
    mDiscoveryObject->SetNetworkSettings(DHCPEnabled, address.constData(), subnet.constData(),
                                         gateway.constData());
}

void cSystemManager::requestUnitRestart()
{
    if (mDiscoveryObject)
        mDiscoveryObject->RequestReboot();
}

void cSystemManager::syncUnitToLocalTime()
{
    TRACE_DIAG("Synced Unit Time");
    if (!mDateTimeManager)
        return;
    // Date and time come from a single reading. Two readings around midnight could pair the old
    // date with the new time and set the unit a day off.
    const QDateTime now = QDateTime::currentDateTime();
    mDateTimeManager->setUnitDateTime(now.date().year(), now.date().month(), now.date().day(),
                                      now.time().hour(), now.time().minute(), now.time().second());
}

void cSystemManager::CheckUnitTimeAutoSync()
{
    // With no clock object the computer's own time stands in for the unit's, so the difference
    // comes out as about zero and no sync is asked for.
    if (!mDateTimeManager) {
        const QDateTime now = QDateTime::currentDateTime();
        CheckUnitTimeAutoSync(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                              now.time().minute(), now.time().second());
        return;
    }
    CheckUnitTimeAutoSync(mDateTimeManager->year(), mDateTimeManager->month(), mDateTimeManager->day(),
                          mDateTimeManager->hour(), mDateTimeManager->minute(), mDateTimeManager->second());
}

void cSystemManager::CheckUnitTimeAutoSync(int year, int month, int day, int hour, int minute, int second)
{
    // Both sides are wall-clock times in this computer's time zone; no zone of the unit enters
    // into it.
    const QDateTime unitTime(QDate(year, month, day), QTime(hour, minute, second));
    // The unit reports whole seconds: compare with the present second. A
    // unit reading that is no date counts as the present.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // The absolute value treats a unit that is ahead like one that is behind.
    const qint64 difference = unitTime.isValid() ? std::llabs(unitTime.secsTo(now)) : 0;
    // A difference of exactly the limit is still accepted. Beyond it the signal is only emitted:
    // the unit's clock is not set here, that is what syncUnitToLocalTime does.
    if (difference > AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS) {
        TRACE_DIAG("Unit time differs from local time by %d seconds", static_cast<int>(difference));
        emit unitTimeSyncNeededSignal();
    }
}

// ---------------------------------------------------------------- accessors

cInputChannelBackend* cSystemManager::inputChannelBackend(int InputChannel) const
{
    // Checked against the fixed channel count and also against the backends that exist at present,
    // so a valid channel whose backend has not been made gives null. Callers must expect that.
    if (InputChannel < 0 || InputChannel >= NUMBER_OF_INPUTS || InputChannel >= mInputChannelBackends->count())
        return nullptr;
    return mInputChannelBackends->at(InputChannel);
}

QObject* cSystemManager::InputChannelBackendObject(int index) const
{
    return inputChannelBackend(index);
}

QObject* cSystemManager::ZoneChannelBackendObject(int index) const
{
    return zoneChannelBackend(index);
}

// Finds which crossover way of which zone feeds a mix output, by asking the mixer configuration
// for the mix number of every way until one matches. The outputs zone and way are written only
// when it returns true.
bool cSystemManager::ZoneIsXOverWay(int index, int* zone, int* way) const
{
    // Mix outputs up to the number of zones are the zones themselves; the
    // ways of the zones take the outputs after them.
    const int zones = numberOfZones();
    // With 4 zones, indexes 0 to 3 are the zones themselves and are turned away here; the search
    // starts to matter from index 4.
    if (!mMixerConfiguration || index < zones)
        return false;
    for (int z = 0; z < zones; ++z) {
        const int ways = mMixerConfiguration->GetZoneXOvers(z);
        for (int w = 0; w < ways; ++w) {
            if (mMixerConfiguration->GetMixNumberForXOver(z, w) == index) {
                *zone = z;
                *way = w;
                return true;
            }
        }
    }
    return false;
}

cZoneChannelBackend* cSystemManager::zoneChannelBackend(int ZoneChannel) const
{
    if (ZoneChannel < 0 || ZoneChannel >= NUMBER_OF_ZONES || ZoneChannel >= mZoneChannelBackends->count())
        return nullptr;
    return mZoneChannelBackends->at(ZoneChannel);
}

cZoneInputCrossBackend* cSystemManager::zoneInputCrossBackend(int ZoneChannel, int InputChannel) const
{
    if (ZoneChannel < 0 || ZoneChannel >= NUMBER_OF_ZONES || InputChannel < 0 || InputChannel >= NUMBER_OF_INPUTS)
        return nullptr;
    // The crosspoints lie in one flat list, zone by zone: zone 2, input 3 is at 2 *
    // NUMBER_OF_INPUTS + 3. Both numbers are range-checked first, since an input too large would
    // otherwise land in the next zone's row.
    const int index = ZoneChannel * NUMBER_OF_INPUTS + InputChannel;
    return index < mZoneInputCrossBackends.size() ? mZoneInputCrossBackends[index] : nullptr;
}

cZoneZoneCrossBackend* cSystemManager::zoneZoneCrossBackend(int ZoneToChannel, int ZoneFromChannel) const
{
    if (ZoneToChannel < 0 || ZoneToChannel >= NUMBER_OF_ZONES || ZoneFromChannel < 0
        || ZoneFromChannel >= NUMBER_OF_ZONES)
        return nullptr;
    // Row by destination zone, column by source zone. Swapping the two arguments yields a valid
    // but different crosspoint.
    const int index = ZoneToChannel * NUMBER_OF_ZONES + ZoneFromChannel;
    return index < mZoneZoneCrossBackends.size() ? mZoneZoneCrossBackends[index] : nullptr;
}

cGroupBackend* cSystemManager::groupBackend(int WhichGroup) const
{
    if (WhichGroup < 0 || WhichGroup >= NUMBER_OF_GROUPS || WhichGroup >= mGroupBackends->count())
        return nullptr;
    return mGroupBackends->at(WhichGroup);
}

// ---------------------------------------------------------------- byte strings

QList<int> cSystemManager::convertMIDIOrCustomIPFromQStringWithError(const QString& input, bool, int& error)
{
    // Reads one or two hex digits per byte, divided by spaces or a comma: "f, 1A 7" gives 15, 26,
    // 7. The parameter error is written only on failure, so callers set it to -1 beforehand. Empty
    // or blank text is no error and gives an empty list.
    QList<int> bytes;
    const QString text = input.toUpper();
    const int length = text.size();
    if (length == 0)
        return bytes;
    int p = 0;
    while (p < length) {
        while (p < length && text.at(p) == QLatin1Char(' '))
            ++p;
        // Trailing spaces end the text without an error.
        if (p >= length)
            break;
        const int h = p;
        if (!IsHexDigit(text.at(h))) {
            error = h;
            return QList<int>();
        }
        int value;
        // A lone digit is a whole byte: in "7,1F" the 7 stands before a separator and is read as
        // 07.
        if (h + 1 >= length || IsSeparator(text.at(h + 1))) {
            value = HexValue(text.at(h));
            p = h + 1;
        } else {
            if (!IsHexDigit(text.at(h + 1))) {
                error = h + 1;
                return QList<int>();
            }
            // A third character in a row is refused, not taken as the start of the next byte:
            // "1F2" is an error, "1F 2" is two bytes.
            if (h + 2 < length && !IsSeparator(text.at(h + 2))) {
                error = h + 1;
                return QList<int>();
            }
            value = HexValue(text.at(h)) * 16 + HexValue(text.at(h + 1));
            p = h + 2;
        }
        bytes.append(value);
        // Only one comma is taken, directly after the byte. "1F," is therefore accepted, while in
        // "1F,,2" the second comma meets the digit check and fails at position 3.
        if (p < length && text.at(p) == QLatin1Char(','))
            ++p;
    }
    // Checked after the whole text has been read, so a bad character is reported in preference to
    // excess length. The negative value keeps this error apart from character positions, which
    // start at 0.
    if (bytes.size() > MAX_BYTE_STRING_LENGTH) {
        error = -MAX_BYTE_STRING_LENGTH;
        return QList<int>();
    }
    return bytes;
}

int cSystemManager::verifyMIDIFromQString(QString Text) const
{
    // The result is -1 for good text, a character position from 0 up for a bad character, or
    // -MAX_BYTE_STRING_LENGTH for too many bytes. The parser applies the same rules to MIDI and
    // custom IP text.
    int error = -1;
    convertMIDIOrCustomIPFromQStringWithError(Text, true, error);
    return error;
}

int cSystemManager::verifyCustomIPMessageFromQString(QString Text) const
{
    int error = -1;
    convertMIDIOrCustomIPFromQStringWithError(Text, false, error);
    return error;
}

QList<int> cSystemManager::convertMIDIFromQString(QString Text) const
{
    // The error is dropped, so bad text and empty text both give an empty list;
    // verifyMIDIFromQString tells them apart.
    int error = -1;
    return convertMIDIOrCustomIPFromQStringWithError(Text, true, error);
}

QList<int> cSystemManager::convertCustomIPFromQString(QString Text) const
{
    int error = -1;
    return convertMIDIOrCustomIPFromQStringWithError(Text, false, error);
}

QString cSystemManager::convertMIDIOrCustomIPToQString(QList<int> Bytes) const
{
    // Writes two upper-case digits per byte, a form the parser above reads back: 1, 255 becomes
    // "01,FF", and 300 (hex 12C) becomes "2C".
    QString text;
    for (int i = 0; i < Bytes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        // Values are bytes; anything else is cut to its low byte.
        text += QStringLiteral("%1").arg(Bytes[i] & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString cSystemManager::fileNameForQUrl(QUrl Url) const
{
    // A URL that is not a local file has an empty local path and so gives an empty name.
    return QFileInfo(Url.toLocalFile()).fileName();
}

QUrl cSystemManager::documentsFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // mkpath also succeeds when the folder already exists, so the home folder replaces it only
    // when it really cannot be made.
    if (!QDir().mkpath(folder)) {
        TRACE_ERR("Documents folder %s cannot be made", qPrintable(folder));
        folder = QDir::homePath();
    }
    return QUrl::fromLocalFile(folder);
}

// ---------------------------------------------------------------- help

QString cSystemManager::HelpCollectionFile()
{
    return QStringLiteral("%1/SystemManagerHelpV1_00_7.qhc").arg(cFileLocations::HelpFilePath());
}

bool cSystemManager::StartQtAssistant()
{
    // The process object is made at first use and kept. When the user has closed the viewer, the
    // same object starts it again; while it runs, no second one is started.
    if (!mHelpViewer)
        mHelpViewer = new QProcess();
    if (mHelpViewer->state() == QProcess::Running)
        return true;
    // The viewer is a program of its own: the switches this process runs
    // with are not its.
    mHelpViewer->setProcessEnvironment(cSystemStartup::ChildProcessEnvironment());
    // Remote control makes the viewer take commands from its standard input, which is why the
    // process is opened for writing too: showHelp sends its command that way.
    mHelpViewer->start(mHelpViewerPath,
                       QStringList() << QStringLiteral("-collectionFile") << HelpCollectionFile()
                                     << QStringLiteral("-enableRemoteControl"),
                       QIODevice::ReadWrite);
    // Blocks the caller until the viewer has started, or for HELP_START_TIMEOUT_MS at most; false
    // means that it failed or took too long.
    return mHelpViewer->waitForStarted(HELP_START_TIMEOUT_MS);
}

void cSystemManager::showHelp(QString)
{
    // The page text is not passed on: the viewer always opens the
    // collection's start page.
    if (!QFileInfo(mHelpViewerPath).isExecutable()) {
        showMainDialog(QString::fromLatin1(HELP_VIEWER_MISSING_MESSAGE), false);
        return;
    }
    // Without its collection the viewer starts and exits at once, showing
    // nothing.
    if (!QFileInfo::exists(HelpCollectionFile())) {
        showMainDialog(
            QString::fromLatin1(HELP_COLLECTION_MISSING_MESSAGE).arg(QFileInfo(HelpCollectionFile()).fileName()),
            false);
        return;
    }
    if (!StartQtAssistant())
        return;
    // The newline ends the command, as the viewer reads its input line by line. A viewer that was
    // already open is sent back to the contents page too.
    mHelpViewer->write("SetSource qthelp://com.tollanbrisk.zrm.help/doc/Contents.htm\n");
}
