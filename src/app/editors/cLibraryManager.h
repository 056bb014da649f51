#pragma once
// "SM Library Manager": the preset library. An entry keeps the status blobs
// of a channel's processing blocks in a ".lbf" file, one folder per entry
// type, in the read-only factory library and in the user's library. Storing
// asks each block for its blob (method 11) and writes them; recalling sends
// each blob back (method 10) to the target channel's block and then to its
// stereo partner's. The blobs are never interpreted here.
//
// File layout (big-endian): type (1 byte), version (1), object count N (1),
// then N times: object code (1), blob length L (2), L bytes of blob.
//
// Threads: QML calls arrive on the GUI thread; look-up answers and status
// replies on the syscall thread, with the dispatch lock held. Lock order:
// the dispatch lock, then mMutex; mMutex is never held while the dispatch
// lock is taken. The state is atomic so that a request checks it without
// the mutex. The library is in the tick walk only while a status reply is
// awaited, to give it up after REPLY_TICKS. File names from QML stay inside
// their type folder: a name with a path separator, "." or ".." and a type
// out of range are refused.

#include "cSeekObject.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class cSystemManager;

namespace nLibraryEntryType {
Q_NAMESPACE
enum eLibraryEntryType {
    LIBRARY_ENTRY_INPUT = 0,
    LIBRARY_ENTRY_ZONE = 1,
    LIBRARY_ENTRY_XOVER_2WAY = 2,
    LIBRARY_ENTRY_XOVER_3WAY = 3,
    LIBRARY_ENTRY_XOVER_4WAY = 4,
    NUMBER_OF_LIBRARY_ENTRY_TYPES = 5
};
Q_ENUM_NS(eLibraryEntryType)
} // namespace nLibraryEntryType

// One object of an entry: its code and blob.
struct sLibraryObject {
    int mCode = 0;
    QByteArray mBytes;
};

namespace nLibraryFile {
enum eLibraryEntryObjectType {
    OBJECT_DELAY = 0,
    OBJECT_GATE = 1,
    OBJECT_GATE_SCF = 2,
    OBJECT_COMPRESSOR = 3,
    OBJECT_GEQ = 5,
    OBJECT_PEQ = 6,
    OBJECT_GEQ_PEQ = 7,
    OBJECT_LIMITER = 8,
    OBJECT_SOURCE_SELECTOR = 9,
    OBJECT_ANC = 10
};
// The largest file a valid entry can be: 255 objects of 65535 bytes.
constexpr qint64 MAX_FILE_SIZE = 3 + 255 * qint64(3 + 65535);
// Parses a whole file; false (objects cleared) when it is shorter than its
// header, promises more objects than it holds or a length runs past its
// end. Type and version are checked by the caller.
bool Parse(const QByteArray& bytes, std::vector<sLibraryObject>& objects);
QByteArray Serialise(int type, const std::vector<sLibraryObject>& objects);
// The unit object names (without the unit's path) of an entry's objects in
// file order, with their codes: input n or zone n (0-based), ways the
// crossover's number of ways (types 2-4). Empty for a type out of range.
std::vector<std::pair<int, QString>> EntryObjects(int type, int channel, int ways);
// For each object of a parsed entry, the unit object names a recall sends
// it to: the channel's, then the partner's (partner -1: none). Input and
// zone entries: each code of the entry type once, to the file's first
// object of that code; crossover entries: by position, way w's five objects
// to way w's five when the codes match.
std::vector<QStringList> RecallTargets(int type, const std::vector<sLibraryObject>& objects, int channel,
                                       int ways, int partner);
} // namespace nLibraryFile

class cLibraryEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isUserEntry READ isUserEntry CONSTANT)
public:
    cLibraryEntry(const QString& name, bool userEntry, QObject* parent = nullptr)
        : QObject(parent), mName(name), mUserEntry(userEntry)
    {
    }
    QString name() const { return mName; }
    bool isUserEntry() const { return mUserEntry; }

private:
    QString mName;
    bool mUserEntry;
};

class cLibraryManager : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> libraryEntriesForSelectedType READ libraryEntriesForSelectedType NOTIFY
                   libraryEntriesChanged)
    Q_PROPERTY(int selectedType READ selectedType WRITE setSelectedType NOTIFY libraryEntriesChanged)
public:
    static const char* const LIBRARY_FILE_EXTENSION;
    static constexpr int LIBRARY_FILE_VERSION = 1;
    static constexpr int NUMBER_OF_TYPES = nLibraryEntryType::NUMBER_OF_LIBRARY_ENTRY_TYPES;

    enum eState { STATE_IDLE = 0, STATE_RECALL = 1, STATE_STORE_FIND = 2, STATE_STORE_STATUS = 3 };
    // 5000 ms in ticks of 20 ms.
    static constexpr int REPLY_TICKS = 250;

    // userRoot and factoryRoot hold the type folders ("Input", "Zone", ...).
    explicit cLibraryManager(cSystemManager& manager, const QString& userRoot = DefaultUserRoot(),
                             const QString& factoryRoot = DefaultFactoryRoot());
    ~cLibraryManager() override;

    static QString DefaultUserRoot();
    static QString DefaultFactoryRoot();
    static QString FolderForEntryType(int type);

    void UnregisterAndDeleteLater();

    QList<QObject*> libraryEntriesForSelectedType() const;
    int selectedType() const { return mSelectedType; }
    void setSelectedType(int type);
    int State() const { return mState.load(); }
    // The ticks a status request is waited for (at least 1).
    void SetReplyTicks(int ticks);

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // The type folder's file of a name, empty when type or name is refused
    // (see the slots); user: the user library, else the factory's. newName:
    // a name for an entry to be written (a store or a rename's new name),
    // whose file name leaves out its leading and trailing blanks.
    QString EntryFilePath(int type, const QString& name, bool user, bool newName) const;

protected:
    // The network path of a unit object (the unit's path and its name);
    // destination holds PATH_SIZE bytes.
    virtual void SetUnitPath(char* destination, const QString& objectName) const;

public slots:
    void storeLibraryEntry(int input, int zone, int way, int type, QString name);
    void recallLibraryEntry(int input, int zone, int way, int type, QString name, bool isUserEntry);
    void renameLibraryEntry(int type, QString oldName, QString newName);
    void deleteLibraryEntry(int type, QString name);
    QString newNameValid(int type, QString name) const;
    void UpdateEntries(int type);

signals:
    void libraryEntriesChanged();
    void UpdateEntriesInternalSignal(int type);

private:
    bool ChannelPath(int type, int input, int zone, int& channel, int& ways) const;
    void InitiateStoreLibraryEntry(int input, int zone, int type, const QString& name);
    void InitiateRecallLibraryEntry(int input, int zone, int type, const QString& name, bool user);
    // Reads an entry of the given type into mObjects; a damaged file or one
    // of another type or version is refused with a message to the user.
    bool LoadLibraryFile(const QString& path, int type, const QString& name);
    void CreateRecallNetObjectMappingForEntry(int type, int channel, int ways, int partner);
    void AdvanceStoreCursor(const cTBNetMessage& reply);
    // A block gave no status: the store ends without writing, with a
    // message naming the block.
    void AbandonStore();
    void SaveStoreEntry();
    void SeekNextRecallPath(bool advance);
    void ClearAction();
    static bool NameCharactersValid(const QString& name);
    static bool PlainNameValid(const QString& name);

    cSystemManager& mManager;
    const QString mUserRoot;
    const QString mFactoryRoot;
    mutable QMutex mMutex;
    QList<QObject*> mEntries[NUMBER_OF_TYPES];
    int mSelectedType = 0;
    std::atomic<int> mState{STATE_IDLE};
    int mActionType = NUMBER_OF_TYPES;
    QString mActionName;
    std::vector<sLibraryObject> mObjects;
    std::vector<QStringList> mPaths;
    int mObjectIndex = 0;
    int mPathIndex = 0;
    // The object a store's status request went to: its reply only counts.
    UWORD mAskedConnection = INVALID_CONNECTION;
    UWORD mAskedHandle = INVALID_HANDLE;
    int mReplyTicks = REPLY_TICKS;
    int mTicksAwaited = 0;
    cTBNetMessage mSendMessage;
};
