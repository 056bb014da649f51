#pragma once
// Stand-in for the scene archiver of configuration archives. The real one
// fetches the unit's current settings and scenes into scene files of a
// folder, or sends them back and deletes the unit's scenes that have no
// file. This one registers under its name, finishes at once, writes and
// sends nothing, and reports that it completed all of its work.
//
// Made and deleted under the dispatch lock; IsBusy and HasCompleted may be
// read from the GUI thread.

#include "cNetObject.h"

#include <QObject>
#include <QString>

#include <atomic>

class cScenesArchiverRestorer : public QObject, public cNetObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "scene archiver: finishes at once, writes nothing, reports completion")
public:
    cScenesArchiverRestorer(const char* name, const char* sceneManagerPath, const QString& folder,
                            bool restore);
    ~cScenesArchiverRestorer() override;

    // Set from construction until the archiver has finished.
    bool IsBusy() const { return mBusy.load(); }
    // Once finished: whether every scene and the current settings went
    // through. A save whose archiver ended early must not be kept: a
    // restore of it would delete every scene whose file is missing.
    bool HasCompleted() const { return mCompleted.load(); }

    // What archivers made from now on report as their outcome (tests only;
    // true by default).
    static void SetOutcomeForTests(bool completed) { sNextOutcome.store(completed); }

    QString Folder() const { return mFolder; }
    bool IsRestore() const { return mRestore; }

private:
    const QString mFolder;
    const bool mRestore;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mCompleted;
    static std::atomic<bool> sNextOutcome;
};
