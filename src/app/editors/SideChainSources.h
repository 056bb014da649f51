#pragma once
// What the gate and compressor backends share about a side-chain key
// source: its text, the source chooser and the check of a chosen source.
// A source is (type, number): type 0 an input (0-63), type 1 a zone
// (below the number of configured zones). GUI thread.

#include <QList>
#include <QString>

class QObject;
class cGridSelectionTabsBackend;
class cSystemManager;

struct sSideChainOwner {
    // "Gate" or "Compressor", for traces and titles.
    const char* mBlock;
    // 0 input, 1 zone, and the channel index (0-63).
    int mType;
    int mIndex;
};

// "Self Keyed" for the owner's own channel, else the source channel's
// numbered name; "" with a trace for a source without a channel backend
// and for a value that is not two elements long ("" without a trace).
QString SideChainSourceText(cSystemManager& manager, const sSideChainOwner& owner, const QList<int>& source);

// A new single-selection chooser of grid type 2 with the tabs "Inputs" (64)
// and "Zones" (the configured ones), "Self Keyed" on top; results go to
// resultObject's gridItemChosen.
cGridSelectionTabsBackend* CreateSideChainSelectGrid(cSystemManager& manager, const sSideChainOwner& owner,
                                                     QObject* resultObject, const QList<int>& source);

// True when (type, number) names an input 0-63 or a configured zone; else
// traced.
bool IsValidSideChainChoice(cSystemManager& manager, const sSideChainOwner& owner, int type, int number);
