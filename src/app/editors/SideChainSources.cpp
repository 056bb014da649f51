/*
 * Turns a side-chain source held as a (type, number) pair into display text, offers a chooser with
 * one tab of inputs and one of zones, and checks a choice against the configured channels. The
 * three public functions keep no state of their own: each works from the manager's channel
 * backends and the owner passed in. Each cell of the chooser carries its channel number and type,
 * so a choice can be handed to the check without any lookup.
 */
#include "editors/SideChainSources.h"

#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <functional>

namespace {
const char* const SELF_KEYED = "Self Keyed";

const char* LocationWord(const sSideChainOwner& owner)
{
    return owner.mType == 0 ? "INPUT" : "ZONE";
}

// Gives each channel below count a cell, even one without a backend, so that cell position and
// channel number stay in step.
void AddSideChainGrid(cGridSelectionTabsBackend* tabs, const QString& title, int count, int type,
                      const QList<int>& source, const std::function<QObject*(int)>& backendOf)
{
    cGridSelectionBackend* grid = tabs->AddGrid(title, 8, 100, 30, QString(), true);
    for (int i = 0; i < count; ++i) {
        QObject* backend = backendOf(i);
        const bool highlighted = source.size() >= 2 && source[0] == type && source[1] == i;
        // The right half of a stereo pair is served by its left half.
        if (backend && backend->property("isStereoRHS").toBool()) {
            grid->AddItem(QString(), false, true, false, false, i, type, 10);
            continue;
        }
        const QString text = backend ? backend->property("numberedName").toString() : QString();
        grid->AddItem(text, false, true, highlighted, true, i, type, 10);
    }
}
} // namespace

QString SideChainSourceText(cSystemManager& manager, const sSideChainOwner& owner, const QList<int>& source)
{
    if (source.size() < 2)
        return QString();
    const int type = source[0];
    const int number = source[1];
    // The owner's own channel is recognised before any backend lookup. For a gate on input index
    // 4, source (0, 4) gives "Self Keyed", while (1, 4) gives the name of the zone with index 4.
    if ((type == 0 || type == 1) && type == owner.mType && number == owner.mIndex)
        return QString::fromLatin1(SELF_KEYED);
    if (type == 1 && number >= 0 && number < manager.numberOfZones()) {
        if (cZoneChannelBackend* zone = manager.zoneChannelBackend(number))
            return zone->numberedName();
    } else if (type == 0 && number >= 0 && number < cSystemManager::NUMBER_OF_INPUTS) {
        if (cInputChannelBackend* input = manager.inputChannelBackend(number))
            return input->numberedName();
    }
    // An unknown type, a number out of range and a channel in range whose backend is null all end
    // here.
    TRACE_ERR("%s %d: %s for SideChainSelectDriver received bad data: Channel Type %d, Channel Number %d",
              LocationWord(owner), owner.mIndex, owner.mBlock, type, number);
    return QString();
}

cGridSelectionTabsBackend* CreateSideChainSelectGrid(cSystemManager& manager, const sSideChainOwner& owner,
                                                     QObject* resultObject, const QList<int>& source)
{
    const int type = source.size() >= 2 ? source[0] : 0;
    const int number = source.size() >= 2 ? source[1] : 0;
    const QString title = QStringLiteral("Side Chain Source for %1 %2 %3")
                              .arg(owner.mType == 0 ? QStringLiteral("Input") : QStringLiteral("Zone"))
                              .arg(owner.mIndex + 1)
                              .arg(QLatin1String(owner.mBlock));
    const bool selfActive = type == owner.mType && number == owner.mIndex;
    // The 0 or 1 derived from the type follows the order in which the tabs are added below, inputs
    // first.
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 2, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE, title,
                                               resultObject, type != 0 ? 1 : 0, QString::fromLatin1(SELF_KEYED),
                                               selfActive, owner.mIndex, owner.mType, 200, 100);
    // The lambda may capture the manager by reference because AddSideChainGrid calls it only while
    // it runs and does not keep it.
    AddSideChainGrid(tabs, QStringLiteral("Inputs"), cSystemManager::NUMBER_OF_INPUTS, 0, source,
                     [&manager](int i) -> QObject* { return manager.inputChannelBackend(i); });
    AddSideChainGrid(tabs, QStringLiteral("Zones"), manager.numberOfZones(), 1, source,
                     [&manager](int i) -> QObject* { return manager.zoneChannelBackend(i); });
    return tabs;
}

bool IsValidSideChainChoice(cSystemManager& manager, const sSideChainOwner& owner, int type, int number)
{
    // The zone limit is read at the time of the check, so a zone that has gone since the chooser
    // was built is refused.
    if ((type == 0 && number >= 0 && number < cSystemManager::NUMBER_OF_INPUTS)
        || (type == 1 && number >= 0 && number < manager.numberOfZones()))
        return true;
    TRACE_ERR("%s %d: %s side chain choice refused: Channel Type %d, Channel Number %d", LocationWord(owner),
              owner.mIndex, owner.mBlock, type, number);
    return false;
}
