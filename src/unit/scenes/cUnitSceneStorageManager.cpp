#include "cUnitSceneStorageManager.h"

#include "DeviceBlocks.h"
#include "TBNetTrace.h"
#include "cFileLocations.h"
#include "cScene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

cSceneStorageManagerBase::~cSceneStorageManagerBase() = default;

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

bool cUnitSceneStorageManager::SaveScene(UWORD scene, const cScene& source)
{
    if (scene >= NUMBER_OF_USER_SCENES && scene != TRANSFER_TEST_SCENE && scene != COPY_BUFFER_SCENE) {
        // The in-memory scenes are never written, and say nothing.
        if (scene != UPDATE_BASE_SCENE && scene != UNDO_SCENE && scene != CURRENT_SETTINGS_SCENE)
            TRACE_ERR("SaveScene called with unhandled scene number: %d", int(scene));
        return false;
    }
    const QString folder = cFileLocations::ScenesDirectory();
    if (!QDir().mkpath(folder)) {
        TRACE_ERR("Unable to create path %s", qPrintable(QDir(folder).absolutePath()));
        return false;
    }
    const QString path = SceneFilePath(scene);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        TRACE_ERR("Could not open file %s", qPrintable(path));
        return false;
    }
    if (!source.Write(file)) {
        // Dropping the save file without commit removes the temporary file.
        TRACE_ERR("Could not write file %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    if (!file.commit()) {
        TRACE_ERR("Could not write file %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool cUnitSceneStorageManager::LoadScene(UWORD scene, cScene& destination)
{
    const QString path = SceneFilePath(scene);
    if (!QFileInfo::exists(path)) {
        destination.Reset();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        TRACE_ERR("Could not open file %s", qPrintable(path));
    else
        LoadScene(file, destination);
    return true;
}

void cUnitSceneStorageManager::LoadScene(QIODevice& device, cScene& destination)
{
    destination.Read(device);
}

bool cUnitSceneStorageManager::LoadSceneHeader(UWORD scene, cSceneHeader& header)
{
    const QString path = SceneFilePath(scene);
    if (!QFileInfo::exists(path)) {
        header.Reset();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        TRACE_ERR("Could not open file %s", qPrintable(path));
    else
        LoadSceneHeader(scene, file, header);
    return true;
}

void cUnitSceneStorageManager::LoadSceneHeader(UWORD, QIODevice& device, cSceneHeader& header)
{
    // The scene version, then the header block: 327 bytes, never the data.
    UBYTE version = 0;
    if (ReadDeviceBlock(device, &version, 1) != 1 || version != cScene::STREAM_VERSION) {
        TRACE_ERR("Invalid Scene Version: %d", int(version));
        header.Reset();
        return;
    }
    header.Read(device);
}

bool cUnitSceneStorageManager::DeleteScene(UWORD scene)
{
    QFile file(SceneFilePath(scene));
    if (file.exists() && !file.remove()) {
        TRACE_ERR("Failed to delete file %s", qPrintable(file.fileName()));
        return false;
    }
    return true;
}
