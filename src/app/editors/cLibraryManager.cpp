/*
 * Keeps a library of channel settings as files and moves them between disk and the connected unit.
 * EntryObjects names the unit blocks that make up an entry, and both directions start from that
 * list. A store finds each block, asks for its current state and writes the file once the last
 * reply is in; a recall loads the file, then finds each block and sends it its bytes. One action
 * runs at a time: mState says which step is awaited, and mMutex guards the object list, the paths
 * and the cursor that the initiators share with the message handlers. Entry lists are re-read from
 * the user and factory folders after each change made here.
 */
#include "editors/cLibraryManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cFileLocations.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>

const char* const cLibraryManager::LIBRARY_FILE_EXTENSION = ".lbf";

namespace {
const char* const ONGOING = "Library action request while one is still ongoing - ignored";

// The format must take exactly one int. Channels count from 0 in the code and from 1 in unit
// names, so callers pass channel + 1: channel 0 gives "Delay, Input Channel 01".
QString Numbered(const char* format, int number)
{
    return QString::asprintf(format, number);
}

// The ways of a crossover entry type (2-4), 0 for the others.
int WaysOfType(int type)
{
    // The entry type's own value serves as the number of ways, so these enumerators must keep the
    // values 2, 3 and 4.
    return type >= nLibraryEntryType::LIBRARY_ENTRY_XOVER_2WAY && type <= nLibraryEntryType::LIBRARY_ENTRY_XOVER_4WAY
        ? type : 0;
}
} // namespace

// ---------------------------------------------------------------- file format

bool nLibraryFile::Parse(const QByteArray& bytes, std::vector<sLibraryObject>& objects)
{
    // Layout: type, version, object count, then per object a code, a two-byte length and that many
    // bytes. For 00 01 01 05 00 02 AA BB the count is 1, the object's code is 5 and its two bytes
    // start at position 6. A false result leaves the list empty, and bytes after the last counted
    // object are ignored.
    objects.clear();
    const int size = bytes.size();
    // A true result therefore promises at least three bytes, which LoadLibraryFile relies on when
    // it reads the type and version. A count of 0 is valid and gives no objects.
    if (size < 3)
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int count = data[2];
    int position = 3;
    for (int i = 0; i < count; ++i) {
        // position never exceeds size, so the remainder cannot go negative; comparing remainders
        // keeps a length read from the file from being used before it is checked.
        if (size - position < 3) {
            objects.clear();
            return false;
        }
        sLibraryObject object;
        object.mCode = data[position];
        // High byte first: 01 2C is 256 + 44 = 300 bytes.
        const int length = (data[position + 1] << 8) | data[position + 2];
        position += 3;
        if (size - position < length) {
            objects.clear();
            return false;
        }
        object.mBytes = bytes.mid(position, length);
        position += length;
        objects.push_back(std::move(object));
    }
    return true;
}

QByteArray nLibraryFile::Serialise(int type, const std::vector<sLibraryObject>& objects)
{
    QByteArray bytes;
    bytes.append(char(type)).append(char(cLibraryManager::LIBRARY_FILE_VERSION)).append(char(objects.size()));
    for (const sLibraryObject& object : objects) {
        // The length field has 16 bits. The header and the appended bytes must use the same capped
        // value, or Parse would lose its place at the next object.
        const int length = std::min(object.mBytes.size(), 0xFFFF);
        bytes.append(char(object.mCode)).append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
        bytes.append(object.mBytes.constData(), length);
    }
    return bytes;
}

// The order here is the order of the objects in the file. Crossover entries are matched by
// position on recall, so reordering or inserting blocks would stop existing crossover files from
// matching. ways matters only for crossover types; an unknown type gives an empty list.
std::vector<std::pair<int, QString>> nLibraryFile::EntryObjects(int type, int channel, int ways)
{
    std::vector<std::pair<int, QString>> objects;
    const int n = channel + 1;
    if (type == nLibraryEntryType::LIBRARY_ENTRY_INPUT) {
        objects = {{OBJECT_DELAY, Numbered("Delay, Input Channel %02d", n)},
                   {OBJECT_GATE, Numbered("Gate Input Channel %02d", n)},
                   {OBJECT_GATE_SCF, Numbered("SCF Gate, Input Channel %02d", n)},
                   {OBJECT_COMPRESSOR, Numbered("Compressor Input Channel %02d", n)},
                   {OBJECT_PEQ, Numbered("Parametric EQ, Input Channel %02d", n)}};
    } else if (type == nLibraryEntryType::LIBRARY_ENTRY_ZONE) {
        const QString zone = Numbered("Zone %02d", n);
        const QString selector = Numbered("Source Select Controller %02d", n);
        // The selector's blob is kept twice; a recall sends the first.
        objects = {{OBJECT_DELAY, QStringLiteral("Mix Delay, ") + zone},
                   {OBJECT_COMPRESSOR, QStringLiteral("Compressor, ") + zone},
                   {OBJECT_PEQ, QStringLiteral("Parametric EQ, ") + zone},
                   {OBJECT_GEQ, QStringLiteral("GEQ, ") + zone},
                   {OBJECT_GEQ_PEQ, QStringLiteral("GEQ-PEQ, ") + zone},
                   {OBJECT_LIMITER, QStringLiteral("Limiter, ") + zone},
                   {OBJECT_SOURCE_SELECTOR, selector},
                   {OBJECT_SOURCE_SELECTOR, selector},
                   {OBJECT_ANC, Numbered("Ambient Noise Compensator %02d", n)}};
    } else if (WaysOfType(type) > 0) {
        for (int w = 1; w <= ways; ++w) {
            // Zone index 0, second way of three, gives "XOver Zone 01 Way 02 - 03".
            const QString way = QString::asprintf("XOver Zone %02d Way %02d - %02d", n, w, ways);
            // A crossover entry files its second PEQ under the PEQ's code.
            objects.emplace_back(OBJECT_PEQ, QStringLiteral("Parametric EQ, ") + way);
            objects.emplace_back(OBJECT_DELAY, QStringLiteral("Mix Delay, ") + way);
            objects.emplace_back(OBJECT_GEQ, QStringLiteral("GEQ, ") + way);
            objects.emplace_back(OBJECT_PEQ, QStringLiteral("GEQ-PEQ, ") + way);
            objects.emplace_back(OBJECT_LIMITER, QStringLiteral("Limiter, ") + way);
        }
    }
    return objects;
}

// Returns one list of unit names per object in the file, in file order. An empty list means the
// object is not sent. With a stereo partner, the list holds the channel's block first and the
// partner's second.
std::vector<QStringList> nLibraryFile::RecallTargets(int type, const std::vector<sLibraryObject>& objects,
                                                    int channel, int ways, int partner)
{
    std::vector<QStringList> targets(objects.size());
    const std::vector<std::pair<int, QString>> wanted = EntryObjects(type, channel, ways);
    std::vector<std::pair<int, QString>> partnerNames;
    if (partner >= 0)
        partnerNames = EntryObjects(type, partner, ways);
    std::vector<int> requested;
    for (size_t i = 0; i < wanted.size(); ++i) {
        int target = -1;
        // Codes repeat within a crossover entry: a two-way one has OBJECT_PEQ at positions 0, 3, 5
        // and 8. Only the position tells them apart, so the object at the same index must also
        // carry the expected code.
        if (WaysOfType(type) > 0) {
            if (i < objects.size() && objects[i].mCode == wanted[i].first)
                target = int(i);
        } else {
            // Other types are matched by code, wherever the object stands in the file. A zone
            // lists its source selector twice; the second request is dropped here, so the second
            // copy in the file gets no target.
            if (std::find(requested.begin(), requested.end(), wanted[i].first) != requested.end())
                continue;
            requested.push_back(wanted[i].first);
            for (size_t j = 0; j < objects.size() && target < 0; ++j)
                if (objects[j].mCode == wanted[i].first)
                    target = int(j);
        }
        // A block the file has no matching object for is left alone on the unit.
        if (target < 0 || !targets[size_t(target)].isEmpty())
            continue;
        targets[size_t(target)] << wanted[i].second;
        // Both name lists come from EntryObjects with the same type and ways, so index i is the
        // same block on either channel.
        if (i < partnerNames.size())
            targets[size_t(target)] << partnerNames[i].second;
    }
    return targets;
}

// ---------------------------------------------------------------- life

cLibraryManager::cLibraryManager(cSystemManager& manager, const QString& userRoot, const QString& factoryRoot)
    : QObject(nullptr)
    , cSeekObject("SM Library Manager", 0, true, 0)
    , mManager(manager)
    , mUserRoot(userRoot)
    , mFactoryRoot(factoryRoot)
{
    for (int type = 0; type < NUMBER_OF_TYPES; ++type)
        UpdateEntries(type);
    // SaveStoreEntry emits this while a reply is being handled and mMutex is held. The queued
    // connection moves the rescan to this object's own thread, where the entry objects are created
    // and handed to the views.
    connect(this, &cLibraryManager::UpdateEntriesInternalSignal, this, &cLibraryManager::UpdateEntries,
            Qt::QueuedConnection);
}

cLibraryManager::~cLibraryManager()
{
    // UnregisterAndDeleteLater has already unregistered by the time its deferred delete arrives
    // here; this branch serves a direct delete.
    if (IsRegistered()) {
        cSyscallPollLocker lock;
        Unregister();
    }
    for (QList<QObject*>& entries : mEntries)
        qDeleteAll(entries);
}

QString cLibraryManager::DefaultUserRoot()
{
    return cFileLocations::UserLibraryPath();
}

QString cLibraryManager::DefaultFactoryRoot()
{
    return cFileLocations::FactoryLibraryPath();
}

QString cLibraryManager::FolderForEntryType(int type)
{
    switch (type) {
    case nLibraryEntryType::LIBRARY_ENTRY_INPUT: return QStringLiteral("Input");
    case nLibraryEntryType::LIBRARY_ENTRY_ZONE: return QStringLiteral("Zone");
    case nLibraryEntryType::LIBRARY_ENTRY_XOVER_2WAY: return QStringLiteral("XOver2Way");
    case nLibraryEntryType::LIBRARY_ENTRY_XOVER_3WAY: return QStringLiteral("XOver3Way");
    case nLibraryEntryType::LIBRARY_ENTRY_XOVER_4WAY: return QStringLiteral("XOver4Way");
    default: return QString();
    }
}

// Unregisters at once, under the poll lock, and leaves the deletion to the event loop. The lists
// are cleared so that the destructor does not delete entries that are already queued for deletion.
void cLibraryManager::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    for (QList<QObject*>& entries : mEntries) {
        for (QObject* entry : entries)
            entry->deleteLater();
        entries.clear();
    }
    deleteLater();
}

// ---------------------------------------------------------------- lists

QList<QObject*> cLibraryManager::libraryEntriesForSelectedType() const
{
    // Indexes without a check, because setSelectedType refuses a type outside the array.
    return mEntries[mSelectedType];
}

void cLibraryManager::setSelectedType(int type)
{
    if (type < 0 || type >= NUMBER_OF_TYPES) {
        TRACE_ERR("Library entry type %d refused", type);
        return;
    }
    mSelectedType = type;
    emit libraryEntriesChanged();
}

// Rebuilds one type's list from disk. The change signal goes out whichever type was rebuilt,
// selected or not.
void cLibraryManager::UpdateEntries(int type)
{
    if (type < 0 || type >= NUMBER_OF_TYPES)
        return;
    QList<QObject*>& entries = mEntries[type];
    // Deferred, since a view may still hold the old entries until it has handled the signal below.
    for (QObject* entry : entries)
        entry->deleteLater();
    entries.clear();
    const QString extension = QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    // Pass 0 reads the factory folder, pass 1 the user folder. A folder that does not exist simply
    // contributes no files.
    for (int user = 0; user < 2; ++user) {
        const QDir folder((user ? mUserRoot : mFactoryRoot) + QLatin1Char('/') + FolderForEntryType(type));
        // Plain files only: no folders, links, pipes or devices.
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
        for (const QFileInfo& file : files) {
            const QString fileName = file.fileName();
            // The extension must match in case, and a file named only ".lbf" would give an empty
            // name. "Booth.lbf" has 9 characters, 4 of them extension, and is listed as "Booth".
            if (!file.isFile() || !fileName.endsWith(extension) || fileName.size() == extension.size())
                continue;
            entries.append(new cLibraryEntry(fileName.left(fileName.size() - extension.size()), user != 0, this));
        }
    }
    // The comparison is by character code, so "Zebra" sorts before "alpha".
    std::stable_sort(entries.begin(), entries.end(), [](QObject* a, QObject* b) {
        auto* left = static_cast<cLibraryEntry*>(a);
        auto* right = static_cast<cLibraryEntry*>(b);
        const int order = QString::compare(left->name(), right->name(), Qt::CaseSensitive);
        if (order != 0)
            return order < 0;
        // Of two entries with the same name, the user's comes before the factory's. Two of the
        // same kind compare as equal, as the sort requires.
        return left->isUserEntry() && !right->isUserEntry();
    });
    emit libraryEntriesChanged();
}

// ---------------------------------------------------------------- names

bool cLibraryManager::NameCharactersValid(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    // Applied to new names only. An empty name passes here, and so does a null character;
    // PlainNameValid refuses both.
    for (QChar c : name)
        if (forbidden.contains(c) || (c.unicode() >= 1 && c.unicode() <= 31))
            return false;
    return true;
}

// Keeps a name to a single path component, for existing entries as well as new ones:
// "../Zone/Booth" is refused for its slash. It is looser than NameCharactersValid, so a listed
// file whose name holds, say, a colon can still be recalled, renamed or deleted.
bool cLibraryManager::PlainNameValid(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Returns the text to show for a refused name, or an empty string for a usable one. Names are
// compared with user and factory entries alike. Storing does not consult this method, and a store
// under an existing user name replaces that entry.
QString cLibraryManager::newNameValid(int type, QString name) const
{
    // A new name is stored trimmed (EntryFilePath): "Booth " takes "Booth".
    const QString entryName = name.trimmed();
    if (type >= 0 && type < NUMBER_OF_TYPES)
        for (QObject* entry : mEntries[type])
            if (static_cast<cLibraryEntry*>(entry)->name() == entryName)
                return QStringLiteral("Name already in use");
    if (!NameCharactersValid(name))
        return QStringLiteral("Invalid file name");
    // A blank name gets a single space: not empty, so it still counts as refused, but with no
    // words to show.
    if (name.trimmed().isEmpty())
        return QStringLiteral(" ");
    return QString();
}

// Builds the file path for an entry. An empty result means refused, and callers must test for it
// before touching the disk.
QString cLibraryManager::EntryFilePath(int type, const QString& name, bool user, bool newName) const
{
    if (type < 0 || type >= NUMBER_OF_TYPES)
        return QString();
    // A new name loses its leading and trailing blanks, which would
    // otherwise end up in the file name ("Booth .lbf"); an existing entry
    // keeps the name it is listed under, blanks and all.
    const QString entryName = newName ? name.trimmed() : name;
    if (newName && !NameCharactersValid(name))
        return QString();
    if (!PlainNameValid(entryName))
        return QString();
    const QString folder = (user ? mUserRoot : mFactoryRoot) + QLatin1Char('/') + FolderForEntryType(type);
    const QString file = folder + QLatin1Char('/') + entryName + QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    // Compares the directory the finished path lies in with the type's folder, so a name that led
    // elsewhere would be refused even if it passed the checks above.
    if (QDir::cleanPath(QFileInfo(file).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return QString();
    return file;
}

// ---------------------------------------------------------------- store

void cLibraryManager::SetUnitPath(char* destination, const QString& objectName) const
{
    // The destination must hold PATH_SIZE characters, as the callers' buffers do. The object names
    // are built from plain ASCII, so the Latin-1 conversion loses nothing.
    mManager.SetConnectedUnitPath(destination, objectName.toLatin1().constData());
}

// Picks the input or the zone index according to the type and checks that the channel exists.
// channel is written even when the result is false, so use it only after true. ways stays 0 for
// input and zone entries.
bool cLibraryManager::ChannelPath(int type, int input, int zone, int& channel, int& ways) const
{
    ways = 0;
    if (type == nLibraryEntryType::LIBRARY_ENTRY_INPUT) {
        channel = input;
        return input >= 0 && input < cSystemManager::NUMBER_OF_INPUTS && mManager.inputChannelBackend(input);
    }
    channel = zone;
    if (zone < 0 || zone >= cSystemManager::NUMBER_OF_ZONES || zone >= mManager.numberOfZones())
        return false;
    const cZoneChannelBackend* backend = mManager.zoneChannelBackend(zone);
    if (!backend)
        return false;
    if (type == nLibraryEntryType::LIBRARY_ENTRY_ZONE)
        return true;
    ways = WaysOfType(type);
    // A crossover entry belongs to a zone of exactly its number of ways.
    return ways > 0 && backend->NumberOfXOverWays() == ways;
}

// The name is checked here so that a bad one is refused before the unit is asked for anything. The
// third argument is not used.
void cLibraryManager::storeLibraryEntry(int input, int zone, int, int type, QString name)
{
    if (EntryFilePath(type, name, true, true).isEmpty()) {
        TRACE_ERR("Library store refused: type %d, name \"%s\"", type, name.toUtf8().constData());
        return;
    }
    InitiateStoreLibraryEntry(input, zone, type, name);
}

// Starts a store and returns; FoundObject, EntrypointMessage and AdvanceStoreCursor carry it on
// from the unit's replies. Only the given channel's blocks are read, even when it is the left side
// of a stereo pair.
void cLibraryManager::InitiateStoreLibraryEntry(int input, int zone, int type, const QString& name)
{
    if (mState.load() != STATE_IDLE) {
        TRACE_ERR("%s", ONGOING);
        return;
    }
    int channel = -1;
    int ways = 0;
    if (!ChannelPath(type, input, zone, channel, ways)) {
        TRACE_ERR("Library store refused: type %d, input %d, zone %d", type, input, zone);
        return;
    }
    std::vector<std::pair<int, QString>> objects = nLibraryFile::EntryObjects(type, channel, ways);
    QStringList paths;
    for (const auto& object : objects) {
        char path[PATH_SIZE];
        SetUnitPath(path, object.second);
        paths << QString::fromLatin1(path);
    }

    // The poll lock is taken before mMutex, as in InitiateRecallLibraryEntry; keep the same order
    // in both.
    cSyscallPollLocker lock;
    QMutexLocker guard(&mMutex);
    // The first check only spares needless work. This one, made under the locks, decides.
    if (mState.load() != STATE_IDLE) {
        TRACE_ERR("%s", ONGOING);
        return;
    }
    ClearAction();
    for (int i = 0; i < int(objects.size()); ++i) {
        sLibraryObject object;
        object.mCode = objects[i].first;
        mObjects.push_back(object);
        mPaths.push_back(QStringList{paths[i]});
    }
    mActionName = name;
    mActionType = type;
    mObjectIndex = mPathIndex = 0;
    // State, cursor and paths must be in place before the search goes out, because FoundObject
    // acts on them. mPaths[0] exists, since ChannelPath accepts only types that have blocks.
    mState = STATE_STORE_FIND;
    SeekObject(mPaths[0].first().toLatin1().constData());
}

// Files the reply under the current object and moves on to the next, or finishes the store after
// the last. Runs with mMutex held by EntrypointMessage.
void cLibraryManager::AdvanceStoreCursor(const cTBNetMessage& reply)
{
    if (mObjectIndex < 0 || mObjectIndex >= int(mObjects.size()))
        return;
    // This constructor copies the bytes, so they outlive the message.
    mObjects[size_t(mObjectIndex)].mBytes =
        QByteArray(reinterpret_cast<const char*>(reply.GetDataBuffer()), reply.GetLength());
    ++mObjectIndex;
    mAskedConnection = INVALID_CONNECTION;
    mAskedHandle = INVALID_HANDLE;
    if (mObjectIndex < int(mObjects.size())) {
        mState = STATE_STORE_FIND;
        SeekObject(mPaths[size_t(mObjectIndex)].first().toLatin1().constData());
        return;
    }
    // Saving comes first because it reads mObjects, which ClearAction empties. The idle state is
    // set last, since the initiators' first check reads it without the mutex.
    SaveStoreEntry();
    ClearAction();
    mState = STATE_IDLE;
}

void cLibraryManager::SaveStoreEntry()
{
    const QString path = EntryFilePath(mActionType, mActionName, true, true);
    const int type = mActionType;
    bool written = false;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // Never through a link and never over a folder, pipe or device.
        if (info.isSymLink() || (info.exists() && !info.isFile())) {
            TRACE_ERR("Library entry \"%s\" not written: not a plain file", path.toUtf8().constData());
        } else if (!QDir().mkpath(info.absolutePath())) {
            TRACE_ERR("Library folder \"%s\" could not be made", info.absolutePath().toUtf8().constData());
        } else {
            // Written whole or not at all: an older entry survives a failure.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                TRACE_ERR("Library entry \"%s\" could not be opened", path.toUtf8().constData());
            } else {
                const QByteArray bytes = nLibraryFile::Serialise(mActionType, mObjects);
                // commit() does not see a failed flush of what is still
                // buffered: a full disk would rename a cut entry over it.
                written = file.write(bytes) == bytes.size() && file.flush() && file.commit();
                if (!written)
                    TRACE_ERR("Library entry \"%s\" could not be written", path.toUtf8().constData());
            }
        }
    }
    // Every failure above ends here, a refused path included, so the user gets one message
    // whatever the cause; the trace tells which.
    if (!written)
        mManager.ShowMainDialogLater(
            QStringLiteral("Library entry \"%1\" not stored: the file could not be written").arg(mActionName));
    emit UpdateEntriesInternalSignal(type);
}

// ---------------------------------------------------------------- recall

void cLibraryManager::recallLibraryEntry(int input, int zone, int, int type, QString name, bool isUserEntry)
{
    if (EntryFilePath(type, name, isUserEntry, false).isEmpty()) {
        TRACE_ERR("Library recall refused: type %d, name \"%s\"", type, name.toUtf8().constData());
        return;
    }
    InitiateRecallLibraryEntry(input, zone, type, name, isUserEntry);
}

// Fills mObjects from the file, with mPaths at the same length but still empty. A failure to open
// is only traced, while unusable contents also bring up a dialog. On any failure both lists are
// left empty.
bool cLibraryManager::LoadLibraryFile(const QString& path, int type, const QString& name)
{
    mObjects.clear();
    mPaths.clear();
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) {
        TRACE_ERR("Library entry \"%s\" refused: not a plain file", path.toUtf8().constData());
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE_ERR("Library entry \"%s\" could not be opened", path.toUtf8().constData());
        return false;
    }
    // One byte past the limit is enough to tell a file that is too large from one of exactly
    // MAX_FILE_SIZE, without reading all of it.
    const QByteArray bytes = file.read(nLibraryFile::MAX_FILE_SIZE + 1);
    QString fault;
    if (bytes.size() > nLibraryFile::MAX_FILE_SIZE || !nLibraryFile::Parse(bytes, mObjects))
        fault = QStringLiteral("the file is damaged");
    // Blobs are laid out for one kind of channel and one file version: an
    // entry of another kind or version would set the blocks from bytes
    // they do not read as written.
    else if (quint8(bytes.at(0)) != type)
        fault = QStringLiteral("the file is of another type");
    else if (quint8(bytes.at(1)) != LIBRARY_FILE_VERSION)
        fault = QStringLiteral("the file is of another version");
    if (!fault.isEmpty()) {
        const QString text = QStringLiteral("Library entry \"%1\" not recalled: %2").arg(name, fault);
        TRACE_ERR("%s (%s)", text.toUtf8().constData(), path.toUtf8().constData());
        mObjects.clear();
        mManager.ShowMainDialogLater(text);
        return false;
    }
    mPaths.assign(mObjects.size(), QStringList());
    return true;
}

// Turns the unit names for each object into full paths on the connected unit. mPaths stays
// parallel to mObjects; an object without targets keeps an empty list, which SeekNextRecallPath
// skips.
void cLibraryManager::CreateRecallNetObjectMappingForEntry(int type, int channel, int ways, int partner)
{
    const std::vector<QStringList> names = nLibraryFile::RecallTargets(type, mObjects, channel, ways, partner);
    mPaths.assign(mObjects.size(), QStringList());
    for (size_t i = 0; i < names.size() && i < mPaths.size(); ++i)
        for (const QString& name : names[i]) {
            char path[PATH_SIZE];
            SetUnitPath(path, name);
            mPaths[i] << QString::fromLatin1(path);
        }
}

void cLibraryManager::InitiateRecallLibraryEntry(int input, int zone, int type, const QString& name, bool user)
{
    if (mState.load() != STATE_IDLE) {
        TRACE_ERR("%s", ONGOING);
        return;
    }
    const QString path = EntryFilePath(type, name, user, false);
    // A missing file ends the recall silently. exists() is also false for a link whose target is
    // gone, so links are let through for LoadLibraryFile to refuse and trace.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    int channel = -1;
    int ways = 0;
    if (!ChannelPath(type, input, zone, channel, ways)) {
        TRACE_ERR("Library recall refused: type %d, input %d, zone %d", type, input, zone);
        return;
    }
    int partner = -1;
    if (type == nLibraryEntryType::LIBRARY_ENTRY_INPUT) {
        const cInputChannelBackend* backend = mManager.inputChannelBackend(channel);
        // A left channel takes its right neighbour along: a recall on input 0 of a stereo pair
        // also sets input 1. Recalling on the right channel sets that one alone.
        if (backend && backend->IsStereoLHS() && channel + 1 < cSystemManager::NUMBER_OF_INPUTS)
            partner = channel + 1;
    } else {
        const cZoneChannelBackend* backend = mManager.zoneChannelBackend(channel);
        if (backend && backend->IsStereoLHS() && channel + 1 < cSystemManager::NUMBER_OF_ZONES)
            partner = channel + 1;
    }

    cSyscallPollLocker lock;
    QMutexLocker guard(&mMutex);
    if (mState.load() != STATE_IDLE) {
        TRACE_ERR("%s", ONGOING);
        return;
    }
    ClearAction();
    // mState is still idle here, so a failed load needs only its lists cleared.
    if (!LoadLibraryFile(path, type, name)) {
        ClearAction();
        return;
    }
    CreateRecallNetObjectMappingForEntry(type, channel, ways, partner);
    mActionType = type;
    mActionName = name;
    mObjectIndex = 0;
    // SeekNextRecallPath(true) increments before it looks, so the search starts at path 0.
    mPathIndex = -1;
    mState = STATE_RECALL;
    SeekNextRecallPath(true);
}

// Searches for the next block to set, or ends the recall when none is left. With 2, 0 and 1 paths
// for three objects it visits (0,0), (0,1) and (2,0), then goes idle. An entry without any target
// ends at the first call. The caller holds mMutex.
void cLibraryManager::SeekNextRecallPath(bool advance)
{
    if (advance)
        ++mPathIndex;
    while (mObjectIndex < int(mObjects.size())) {
        if (mPathIndex < mPaths[size_t(mObjectIndex)].size()) {
            SeekObject(mPaths[size_t(mObjectIndex)][mPathIndex].toLatin1().constData());
            return;
        }
        ++mObjectIndex;
        mPathIndex = 0;
    }
    ClearAction();
    mState = STATE_IDLE;
}

// ---------------------------------------------------------------- replies

void cLibraryManager::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    QMutexLocker guard(&mMutex);
    // A search that failed is reported through this same call, with an invalid connection or
    // handle.
    const bool found = connectionId != INVALID_CONNECTION && handle != INVALID_HANDLE;
    switch (mState.load()) {
    case STATE_STORE_FIND:
        if (found) {
            // Recorded before the request is sent, because EntrypointMessage accepts only a reply
            // from exactly this connection and handle. The tick count restarts too, so each block
            // gets the full waiting time.
            mAskedConnection = connectionId;
            mAskedHandle = handle;
            mTicksAwaited = 0;
            mState = STATE_STORE_STATUS;
            // Ticked only while the reply is awaited.
            RequestTick();
            SendSystemMessage(connectionId, handle, M_ALL_GET_CURRENT_STORE);
        } else {
            // Every block of a channel the store accepted exists on the
            // unit: one that cannot be found leaves the entry incomplete.
            AbandonStore();
        }
        return;
    case STATE_RECALL:
        if (mObjectIndex < 0 || mObjectIndex >= int(mObjects.size()))
            return;
        // A block that is not found, or whose stored bytes are empty, is passed over and the
        // recall goes on; unlike a store, it is not abandoned.
        if (found && !mObjects[size_t(mObjectIndex)].mBytes.isEmpty()) {
            const QByteArray& blob = mObjects[size_t(mObjectIndex)].mBytes;
            // Parse reads 16-bit lengths, so the size fits a UWORD.
            mSendMessage.SetLength(UWORD(blob.size()));
            memcpy(mSendMessage.GetDataBuffer(), blob.constData(), size_t(blob.size()));
            mSendMessage.mConnectionId = connectionId;
            mSendMessage.mDestination = handle;
            mSendMessage.mSource = mHandle;
            mSendMessage.mMethod = M_ALL_SET_CURRENT_STORE;
            SyscallSendMessage(mSendMessage);
        }
        // The next search starts without waiting for an answer to the bytes just sent. Should one
        // come, EntrypointMessage traces and ignores it.
        SeekNextRecallPath(true);
        return;
    default:
        return;
    }
}

void cLibraryManager::EntrypointMessage(cTBNetMessage& message)
{
    const bool reply = message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL;
    // Replies from the registry belong to the searches and go to the base class; any other reply
    // can only concern a status request.
    if (reply && message.mSource != REGISTRY_HANDLE) {
        QMutexLocker guard(&mMutex);
        // All three must match, so a late reply from an earlier block or an abandoned store cannot
        // be filed under the current object.
        if (mState.load() != STATE_STORE_STATUS || message.mConnectionId != mAskedConnection
            || message.mSource != mAskedHandle) {
            TRACE_ERR("Reply %d from %d/%d ignored: not the status asked for", int(message.mMethod),
                      int(message.mConnectionId), int(message.mSource));
            return;
        }
        if (message.mMethod == M_REPLY_OK)
            AdvanceStoreCursor(message);
        else
            AbandonStore();
        return;
    }
    // Passed on without mMutex held, because FoundObject takes it itself.
    cSeekObject::EntrypointMessage(message);
}

// At least one tick, so a request is never given up before a tick has passed.
void cLibraryManager::SetReplyTicks(int ticks)
{
    QMutexLocker guard(&mMutex);
    mReplyTicks = std::max(ticks, 1);
}

void cLibraryManager::ActionTick()
{
    // Nothing awaited: the library leaves the tick walk until a status
    // request asks for ticks again. Both run on the syscall thread.
    if (mState.load() != STATE_STORE_STATUS) {
        IdleUntilTickRequested();
        return;
    }
    QMutexLocker guard(&mMutex);
    // The state is read again because the reply may have been handled before the mutex was
    // obtained. With mReplyTicks at 3, the first two ticks return here and the third abandons the
    // store.
    if (mState.load() != STATE_STORE_STATUS || ++mTicksAwaited < mReplyTicks)
        return;
    AbandonStore();
}

// Ends a store whose current block was not found, answered with a failure or stayed silent too
// long. The caller holds mMutex.
void cLibraryManager::AbandonStore()
{
    // An entry with a block missing would recall as whole and leave that
    // block as it was: nothing is written, and the user is told which.
    const QString object = mObjectIndex >= 0 && mObjectIndex < int(mPaths.size())
        ? mPaths[size_t(mObjectIndex)].value(0) : QString();
    // The text is built before ClearAction, which discards the path it names.
    const QString text =
        QStringLiteral("Library entry \"%1\" not stored: \"%2\" did not answer").arg(mActionName, object);
    TRACE_ERR("%s", text.toUtf8().constData());
    // A reply that still comes finds the library idle and is ignored.
    ClearAction();
    mState = STATE_IDLE;
    mManager.ShowMainDialogLater(text);
}

// Drops the objects, paths and cursor but leaves mState, mActionName and mActionType alone, so
// callers set the state themselves. The invalid connection and handle mark that no reply is
// expected.
void cLibraryManager::ClearAction()
{
    mObjects.clear();
    mPaths.clear();
    mObjectIndex = mPathIndex = 0;
    mAskedConnection = INVALID_CONNECTION;
    mAskedHandle = INVALID_HANDLE;
}

// ---------------------------------------------------------------- rename, delete

void cLibraryManager::renameLibraryEntry(int type, QString oldName, QString newName)
{
    // Both paths lie under the user root, so factory entries cannot be renamed. The old name is
    // taken exactly as listed, while the new one is trimmed and checked for forbidden characters.
    const QString from = EntryFilePath(type, oldName, true, false);
    const QString to = EntryFilePath(type, newName, true, true);
    if (from.isEmpty() || to.isEmpty()) {
        TRACE_ERR("Library rename refused: type %d, \"%s\" to \"%s\"", type, oldName.toUtf8().constData(),
                  newName.toUtf8().constData());
        return;
    }
    const QFileInfo info(from);
    // QFile::rename does not overwrite: if the new name already has a file, the call fails, is
    // traced, and both files stay as they were.
    if (info.isSymLink() || !info.isFile())
        TRACE_ERR("Library rename refused: \"%s\" is not a plain file", from.toUtf8().constData());
    else if (!QFile::rename(from, to))
        TRACE_ERR("Library entry \"%s\" could not be renamed", from.toUtf8().constData());
    UpdateEntries(type);
}

// Looks under the user root only, so a factory entry of the same name is not touched.
void cLibraryManager::deleteLibraryEntry(int type, QString name)
{
    const QString path = EntryFilePath(type, name, true, false);
    if (path.isEmpty()) {
        TRACE_ERR("Library delete refused: type %d, name \"%s\"", type, name.toUtf8().constData());
        return;
    }
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        TRACE_ERR("Library delete refused: \"%s\" is not a plain file", path.toUtf8().constData());
    else if (!QFile::remove(path))
        TRACE_ERR("Library entry \"%s\" could not be deleted", path.toUtf8().constData());
    // Re-read after a failure as well, so the list shows what is really on disk.
    UpdateEntries(type);
}
