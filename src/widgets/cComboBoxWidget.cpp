/*
 * Keeps an atomic copy of the entry count in step with whichever model the box uses, counting
 * afresh on each change signal of that model, and reports the opening and closing of the list.
 */
#include "cComboBoxWidget.h"

#include "cDrawingUtility.h"

#include <QAbstractItemModel>

cComboBoxWidget::cComboBoxWidget(QWidget* Parent) : QComboBox(Parent)
{
    WatchModel();
}

void cComboBoxWidget::WatchModel()
{
    QAbstractItemModel* itemModel = model();
    mModelConnections = {
        connect(itemModel, &QAbstractItemModel::rowsInserted, this,
                &cComboBoxWidget::UpdateEntryCount),
        connect(itemModel, &QAbstractItemModel::rowsRemoved, this,
                &cComboBoxWidget::UpdateEntryCount),
        connect(itemModel, &QAbstractItemModel::modelReset, this,
                &cComboBoxWidget::UpdateEntryCount),
        connect(itemModel, &QAbstractItemModel::layoutChanged, this,
                &cComboBoxWidget::UpdateEntryCount),
    };
    // The connections report only later changes, so entries the model already holds are counted
    // here.
    UpdateEntryCount();
}

void cComboBoxWidget::setModel(QAbstractItemModel* Model)
{
    if (!Model || Model == model())
        return;
    // WatchModel overwrites the stored handles, so the old model is unhooked first; left
    // connected, it would go on triggering recounts after the box has moved to another model.
    for (const QMetaObject::Connection& connection : qAsConst(mModelConnections))
        disconnect(connection);
    QComboBox::setModel(Model);
    WatchModel();
}

void cComboBoxWidget::UpdateEntryCount()
{
    mEntryCount.store(count());
}

void cComboBoxWidget::showPopup()
{
    QComboBox::showPopup();
    emit UserControl(true);
}

void cComboBoxWidget::hidePopup()
{
    QComboBox::hidePopup();
    emit UserControl(false);
}

void cComboBoxWidget::ConnectedToExternalControl()
{
    mControlConnected = true;
    cDrawingUtility::Update(this);
}

void cComboBoxWidget::DisconnectedFromExternalControl()
{
    mControlConnected = false;
    cDrawingUtility::Update(this);
}
