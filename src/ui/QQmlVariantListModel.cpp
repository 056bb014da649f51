/*
 * Keeps a flat list of QVariant values and announces changes to attached views. append and prepend
 * go through insert, and appendList through insertList, so the bounds are checked there. Calls
 * that add or remove rows change mItems between Qt's begin and end notifications and then call
 * UpdateCount, which signals a new count; setData, replace and move leave the count alone.
 */
#include "QQmlVariantListModel.h"

namespace {
constexpr int VARIANT_ROLE = Qt::UserRole;
} // namespace

QQmlVariantListModel::QQmlVariantListModel(QObject* parent) : QAbstractListModel(parent), mCount(0)
{
    mRoles.insert(VARIANT_ROLE, QByteArrayLiteral("qtVariant"));
}

QQmlVariantListModel::~QQmlVariantListModel()
{
    clear();
}

int QQmlVariantListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows only under the invisible root.
    return parent.isValid() ? 0 : mItems.count();
}

QVariant QQmlVariantListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1 and so fails IsRow; the role test turns away standard roles such
    // as Qt::DisplayRole.
    if (role != VARIANT_ROLE || !IsRow(index.row()))
        return QVariant();
    return mItems.at(index.row());
}

bool QQmlVariantListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != VARIANT_ROLE || !IsRow(index.row()))
        return false;
    mItems[index.row()] = value;
    emit dataChanged(index, index, QVector<int>{VARIANT_ROLE});
    return true;
}

QHash<int, QByteArray> QQmlVariantListModel::roleNames() const
{
    return mRoles;
}

void QQmlVariantListModel::clear()
{
    // An empty list would announce rows 0 to -1, a range Qt's begin call does not accept.
    if (mItems.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, mItems.count() - 1);
    mItems.clear();
    endRemoveRows();
    UpdateCount();
}

int QQmlVariantListModel::count() const
{
    return mItems.count();
}

bool QQmlVariantListModel::isEmpty() const
{
    return mItems.isEmpty();
}

void QQmlVariantListModel::append(const QVariant& item)
{
    insert(mItems.count(), item);
}

void QQmlVariantListModel::prepend(const QVariant& item)
{
    insert(0, item);
}

void QQmlVariantListModel::insert(int idx, const QVariant& item)
{
    // idx equal to the count is valid and means after the last row, which append relies on.
    if (idx < 0 || idx > mItems.count())
        return;
    beginInsertRows(QModelIndex(), idx, idx);
    mItems.insert(idx, item);
    endInsertRows();
    UpdateCount();
}

void QQmlVariantListModel::appendList(const QVariantList& itemList)
{
    insertList(mItems.count(), itemList);
}

void QQmlVariantListModel::prependList(const QVariantList& itemList)
{
    if (itemList.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, itemList.count() - 1);
    // Each value goes in front of the one before it: A, B put before X gives B, A, X.
    for (const QVariant& item : itemList)
        mItems.prepend(item);
    endInsertRows();
    UpdateCount();
}

void QQmlVariantListModel::insertList(int idx, const QVariantList& itemList)
{
    if (itemList.isEmpty() || idx < 0 || idx > mItems.count())
        return;
    beginInsertRows(QModelIndex(), idx, idx + itemList.count() - 1);
    int row = idx;
    for (const QVariant& item : itemList)
        mItems.insert(row++, item);
    endInsertRows();
    UpdateCount();
}

void QQmlVariantListModel::replace(int pos, const QVariant& item)
{
    if (!IsRow(pos))
        return;
    mItems[pos] = item;
    const QModelIndex changed = index(pos, 0);
    emit dataChanged(changed, changed, QVector<int>{VARIANT_ROLE});
}

void QQmlVariantListModel::move(int idx, int pos)
{
    if (idx == pos || !IsRow(idx) || !IsRow(pos))
        return;
    // One move notification; Qt counts the destination before the move, so a
    // value going down lands before the row after pos.
    beginMoveRows(QModelIndex(), idx, idx, QModelIndex(), pos > idx ? pos + 1 : pos);
    // QList::move takes the final index, unlike the begin call: moving row 0 to 2 in A, B, C
    // announces destination 3 and gives B, C, A.
    mItems.move(idx, pos);
    endMoveRows();
}

void QQmlVariantListModel::remove(int idx)
{
    if (!IsRow(idx))
        return;
    beginRemoveRows(QModelIndex(), idx, idx);
    mItems.removeAt(idx);
    endRemoveRows();
    UpdateCount();
}

QVariant QQmlVariantListModel::get(int idx) const
{
    return IsRow(idx) ? mItems.at(idx) : QVariant();
}

QVariantList QQmlVariantListModel::list() const
{
    return mItems;
}

// mCount is the count last announced, while count() reads the list itself, so a listener that
// calls back already gets the new number.
void QQmlVariantListModel::UpdateCount()
{
    if (mCount != mItems.count()) {
        mCount = mItems.count();
        emit countChanged(mCount);
    }
}
