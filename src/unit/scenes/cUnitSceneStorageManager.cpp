#include "cUnitSceneStorageManager.h"

#include "DeviceBlocks.h"
#include "TBNetTrace.h"
#include "cFileLocations.h"
#include "cScene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

cSceneStorageManagerBase::~cSceneStorageManagerBase() = default;

namespace {
// Whether a file error is the volume's being full: Qt's file errors carry
// the system's text of errno, not errno itself.
bool IsFull(const QFileDevice& file)
{
    const QString error = file.errorString();
    return error == qt_error_string(ENOSPC) || error == qt_error_string(EDQUOT);
}

// The name a log row gives a stored scene: the preset as the user counts
// it, never its file's path.
QString SceneName(UWORD scene)
{
    if (scene < cUnitSceneStorageManager::NUMBER_OF_USER_SCENES)
        return QStringLiteral("Preset %1").arg(int(scene) + 1);
    if (scene == cUnitSceneStorageManager::COPY_BUFFER_SCENE)
        return QStringLiteral("The copied preset");
    if (scene == cUnitSceneStorageManager::TRANSFER_TEST_SCENE)
        return QStringLiteral("The transfer self-test's preset");
    return QStringLiteral("Scene %1").arg(ULONG(scene) + 1);
}
} // namespace

cUnitSceneStorageManager::cUnitSceneStorageManager()
{
    QDir().mkpath(cFileLocations::ScenesDirectory());
}

cUnitSceneStorageManager::~cUnitSceneStorageManager() = default;

QString cUnitSceneStorageManager::SceneFilePath(UWORD scene)
{
    // Counted in a wider integer so that 0xFFFC is "Scene 65533.dat".
    return cFileLocations::ScenesDirectory() + QStringLiteral("Scene ") + QString::number(ULONG(scene) + 1)
        + QStringLiteral(".dat");
}

bool cUnitSceneStorageManager::SaveFailed(UWORD scene, const QString& trace, const QString& why, bool traceFailure,
                                          const QString& systemError)
{
    mLastSaveFailure = why.toStdString();
    // The caller that tells the failure itself tells why in words. The
    // row a user reads names no path and holds none of the system's text:
    // both stay on the console.
    if (traceFailure)
        TRACE_ERR("%s not stored: %s", qPrintable(SceneName(scene)), qPrintable(why));
    TRACE("%s%s%s", qPrintable(trace), systemError.isEmpty() ? "" : ": ", qPrintable(systemError));
    return false;
}

bool cUnitSceneStorageManager::SaveScene(UWORD scene, const cScene& source, bool traceFailure)
{
    if (scene >= NUMBER_OF_USER_SCENES && scene != TRANSFER_TEST_SCENE && scene != COPY_BUFFER_SCENE) {
        // The in-memory scenes are never written, and say nothing.
        mLastSaveFailure.clear();
        if (scene != UPDATE_BASE_SCENE && scene != UNDO_SCENE && scene != CURRENT_SETTINGS_SCENE && traceFailure)
            TRACE_ERR("SaveScene called with unhandled scene number: %d", int(scene));
        return false;
    }
    const QString folder = cFileLocations::ScenesDirectory();
    if (!QDir().mkpath(folder))
        return SaveFailed(scene, QStringLiteral("Unable to create path %1").arg(QDir(folder).absolutePath()),
                          QStringLiteral("the unit cannot create its Scenes folder"), traceFailure);
    const QString path = SceneFilePath(scene);
    QSaveFile file(path);
    // The new file is made beside the old one: a folder that takes no new
    // entry refuses it here. The causes are the user's words, alike for
    // every preset they refuse so that their rows gather; the system's
    // text is traced.
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo existing(path);
        const char* why = "the unit cannot write its Scenes folder";
        if (existing.isDir())
            why = "the unit cannot write the preset's file (a folder has its name)";
        else if (IsFull(file))
            why = "the unit's storage is full";
        else if (existing.exists() && !existing.isWritable())
            why = "the unit cannot replace the preset's file (it is read-only)";
        return SaveFailed(scene, QStringLiteral("Could not open file %1").arg(path), QString::fromLatin1(why),
                          traceFailure, file.errorString());
    }
    // Dropping the save file without commit removes the temporary file.
    // QSaveFile's commit renames even when writing out its buffer failed:
    // the flush is what tells a full disk at the last bytes.
    if (!source.Write(file) || !file.flush() || !file.commit())
        return SaveFailed(scene, QStringLiteral("Could not write file %1").arg(path),
                          QString::fromLatin1(IsFull(file) ? "the unit's storage is full"
                                                           : "the unit could not write the preset's file"),
                          traceFailure, file.errorString());
    mLastSaveFailure.clear();
    ForgetDamage(scene);
    return true;
}

cSceneStorageManagerBase::eLoad cUnitSceneStorageManager::LoadScene(UWORD scene, cScene& destination)
{
    const QString path = SceneFilePath(scene);
    if (!QFileInfo::exists(path)) {
        destination.Reset();
        ForgetDamage(scene);
        return LOAD_MISSING;
    }
    QFile file(path);
    QString why;
    if (!CheckFile(file, why)) {
        ReportDamage(scene, path, why);
        destination.Reset();
        return LOAD_DAMAGED;
    }
    if (!file.seek(0) || !LoadScene(file, destination)) {
        ReportDamage(scene, path, QStringLiteral("its content cannot be read"));
        return LOAD_DAMAGED;
    }
    ForgetDamage(scene);
    return LOAD_READ;
}

bool cUnitSceneStorageManager::LoadScene(QIODevice& device, cScene& destination)
{
    // Bytes after the scene are no part of anything written here.
    if (destination.Read(device) && device.atEnd())
        return true;
    destination.Reset();
    return false;
}

cSceneStorageManagerBase::eLoad cUnitSceneStorageManager::LoadSceneHeader(UWORD scene, cSceneHeader& header)
{
    const QString path = SceneFilePath(scene);
    if (!QFileInfo::exists(path)) {
        header.Reset();
        ForgetDamage(scene);
        return LOAD_MISSING;
    }
    QFile file(path);
    QString why;
    // Checked first, so that a damaged file says what is wrong with it in
    // one line that names it, and the header's own reading finds a whole
    // block.
    if (!CheckFile(file, why) || !file.seek(0) || !LoadSceneHeader(scene, file, header)) {
        ReportDamage(scene, path, why.isEmpty() ? QStringLiteral("its header cannot be read") : why);
        header.Reset();
        return LOAD_DAMAGED;
    }
    ForgetDamage(scene);
    return LOAD_READ;
}

bool cUnitSceneStorageManager::CheckFile(QFile& file, QString& why)
{
    if (!file.open(QIODevice::ReadOnly)) {
        TRACE("%s cannot be opened: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        why = QStringLiteral("it cannot be opened");
        return false;
    }
    static_assert(DATA_LENGTH_OFFSET
                      == 1 + cSceneHeader::STREAM_LENGTH + cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS + 2 + 1,
                  "the data length field follows the header and the recall filter block");
    // The scene version, then the header's own version; a file cut after
    // its header, or longer than its data, is no whole scene either: the
    // data length field sits at a fixed place behind the header and the
    // recall filter block, so four bytes tell the file's whole size without
    // reading the rest.
    UBYTE versions[2] = {};
    const qint64 got = ReadDeviceBlock(file, versions, sizeof versions);
    if (got < 1) {
        why = QStringLiteral("it is empty");
        return false;
    }
    if (versions[0] != cScene::STREAM_VERSION) {
        why = QStringLiteral("its scene version %1 is unknown").arg(int(versions[0]));
        return false;
    }
    if (got < 2 || file.size() < 1 + qint64(cSceneHeader::STREAM_LENGTH)) {
        why = QStringLiteral("it is cut short in its header");
        return false;
    }
    if (versions[1] != cSceneHeader::STREAM_VERSION) {
        why = QStringLiteral("its header version %1 is unknown").arg(int(versions[1]));
        return false;
    }
    UBYTE field[4];
    if (!file.seek(DATA_LENGTH_OFFSET) || ReadDeviceBlock(file, field, sizeof field) != qint64(sizeof field)) {
        why = QStringLiteral("it is cut short after its header");
        return false;
    }
    const qint64 length =
        (qint64(field[0]) << 24) | (qint64(field[1]) << 16) | (qint64(field[2]) << 8) | qint64(field[3]);
    const qint64 expected = DATA_LENGTH_OFFSET + 4 + length + 1;
    if (file.size() != expected) {
        why = QStringLiteral("it is %1 bytes, %2 expected").arg(file.size()).arg(expected);
        return false;
    }
    return true;
}

void cUnitSceneStorageManager::ReportDamage(UWORD scene, const QString& path, const QString& why)
{
    // Every client that connects fetches every header, and a refused recall
    // or edit reads the file again: the event log gets one line for each
    // damage found, the console every time.
    // The row names the preset; its file's path is the console's.
    const auto found = mReportedDamage.find(scene);
    TRACE("Scene file %s is damaged: %s", qPrintable(path), qPrintable(why));
    if (found != mReportedDamage.end() && found->second == why)
        return;
    mReportedDamage[scene] = why;
    TRACE_ERR("%s's file on the unit is damaged: %s", qPrintable(SceneName(scene)), qPrintable(why));
    if (scene < NUMBER_OF_USER_SCENES)
        mNewDamage.set(scene);
}

void cUnitSceneStorageManager::ForgetDamage(UWORD scene)
{
    mReportedDamage.erase(scene);
    if (scene < NUMBER_OF_USER_SCENES)
        mNewDamage.reset(scene);
}

bool cUnitSceneStorageManager::TakeNewDamage(UWORD& scene)
{
    if (mNewDamage.none())
        return false;
    for (UWORD s = 0; s < NUMBER_OF_USER_SCENES; ++s) {
        if (mNewDamage.test(s)) {
            mNewDamage.reset(s);
            scene = s;
            return true;
        }
    }
    return false;
}

bool cUnitSceneStorageManager::LoadSceneHeader(UWORD, QIODevice& device, cSceneHeader& header)
{
    // The scene version, then the header block: 327 bytes, never the data.
    UBYTE version = 0;
    if (ReadDeviceBlock(device, &version, 1) != 1 || version != cScene::STREAM_VERSION) {
        TRACE_ERR("Invalid Scene Version: %d", int(version));
        header.Reset();
        return false;
    }
    if (!header.Read(device)) {
        header.Reset();
        return false;
    }
    return true;
}

bool cUnitSceneStorageManager::DeleteScene(UWORD scene, bool traceFailure)
{
    QFile file(SceneFilePath(scene));
    if (file.exists() && !file.remove()) {
        // In words the user reads; the system's text is the console's.
        mLastDeleteFailure = "the unit cannot delete the preset's file";
        if (traceFailure)
            TRACE_ERR("%s not deleted: %s", qPrintable(SceneName(scene)), mLastDeleteFailure.c_str());
        TRACE("%s not deleted: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    mLastDeleteFailure.clear();
    ForgetDamage(scene);
    return true;
}
