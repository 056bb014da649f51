#include "routing/cFLiConfig.h"

#include "cGridSelectionTabsBackend.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cSystemManager.h"

// ---------------------------------------------------------------- sections

void cInputChannelFLiSection::setEnabled(bool on)
{
    mEnabled = on;
    emit enabledChanged();
}

void cInputChannelFLiSection::setShowTitle(bool on)
{
    mShowTitle = on;
    emit showTitleChanged();
}

// ---------------------------------------------------------------- input part

cInputChannelFLiConfig::cInputChannelFLiConfig(cSystemManager& manager)
    : QObject(&manager),
      mManager(manager),
      mPhysicalConnectionConfig(new cInputChannelPhysicalConnectionFLiConfig(&manager)),
      mDigitalAttenuatorConfig(new cInputChannelDigitalAttenuatorFLiConfig(&manager)),
      mDelayConfig(new cInputChannelDelayFLiConfig(&manager)),
      mBackends(new QQmlObjectListModel<cInputChannelBackend>(nullptr))
{
}

cInputChannelFLiConfig::~cInputChannelFLiConfig()
{
    delete mPhysicalConnectionConfig;
    delete mDigitalAttenuatorConfig;
    delete mDelayConfig;
    // The backends belong to the manager; the model only lists them.
    delete mBackends;
}

QQmlObjectListModel<cInputChannelBackend>* cInputChannelFLiConfig::backends()
{
    if (mRebuildNeeded) {
        mBackends->clear();
        QList<cInputChannelBackend*> chosen;
        for (int i = 0; i < INPUTS; ++i)
            if (mSelected[i])
                if (cInputChannelBackend* backend = mManager.inputChannelBackend(i))
                    chosen << backend;
        mBackends->append(chosen);
        mRebuildNeeded = false;
    }
    return mBackends;
}

void cInputChannelFLiConfig::UnitDisconnected()
{
    mBackends->clear();
    mRebuildNeeded = true;
}

cGridSelectionTabsBackend* cInputChannelFLiConfig::createInputsSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM,
                                               QStringLiteral("Input channel select"), this, 0, QString(), false, -1,
                                               -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QString(), 8, 100, 30, QString(), true);
    for (int i = 0; i < INPUTS; ++i) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(i);
        if (input && input->IsStereoRHS()) {
            grid->AddItem(QString(), false, true, false, false, i, 0, 10);
            continue;
        }
        const QString number = input && input->IsStereoLHS() ? QStringLiteral("%1/%2").arg(i + 1).arg(i + 2)
                                                             : QString::number(i + 1);
        const QString label = number + QStringLiteral(": ") + (input ? input->name() : QString());
        grid->AddItem(label, mSelected[i], true, false, true, i, 0, 10);
    }
    return tabs;
}

void cInputChannelFLiConfig::gridItemsChosen(int GridType, QList<int> Items)
{
    Q_UNUSED(GridType)
    for (bool& selected : mSelected)
        selected = false;
    for (int item : Items)
        if (item >= 0 && item < INPUTS)
            mSelected[item] = true;
    mRebuildNeeded = true;
    emit backendsChanged();
}

// ---------------------------------------------------------------- view

cFLiConfig::cFLiConfig(cSystemManager& manager)
    : QObject(&manager), mInputChannelConfig(new cInputChannelFLiConfig(manager))
{
}

void cFLiConfig::setActive(bool on)
{
    mActive = on;
    emit activeChanged();
}

void cFLiConfig::setTitle(const QString& title)
{
    mTitle = title;
    emit titleChanged();
}

void cFLiConfig::setColumns(int columns)
{
    mColumns = columns;
    emit columnsChanged();
}

void cFLiConfig::UnitDisconnected()
{
    mInputChannelConfig->UnitDisconnected();
    mActive = false;
    emit activeChanged();
}
