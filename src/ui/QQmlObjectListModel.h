#pragma once
// The list model through which a list of QObject items of class T reaches a
// QML view. Role 256 "qtObject" yields the item; roles from 257 follow T's
// properties in meta-object order (QObject's "objectName" is always 257), a
// blacklisted name ("id", "index", "class", "model", "modelData") gets no
// role but uses up its number. Every notify signal of an item becomes a
// dataChanged for that row and role.
//
// Ownership: an item added without a QObject parent is parented to the model
// and deleted later when it leaves the list; an item with a parent is only
// referenced. GUI thread only; item notifications from other threads arrive
// queued (automatic connections).

#include "QQmlObjectListModelBase.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>
#include <QSet>
#include <QVariant>

template <class T>
class QQmlObjectListModel : public QQmlObjectListModelBase
{
public:
    explicit QQmlObjectListModel(QObject* parent = nullptr,
                                 const QByteArray& displayRole = QByteArray(),
                                 const QByteArray& uidRole = QByteArray())
        : QQmlObjectListModelBase(parent),
          mCount(0),
          mUidRoleName(uidRole),
          mDisplayRoleName(displayRole),
          mItemMetaObject(T::staticMetaObject)
    {
        if (roleNamesBlacklist().isEmpty()) {
            roleNamesBlacklist() << QByteArrayLiteral("id") << QByteArrayLiteral("index")
                                 << QByteArrayLiteral("class") << QByteArrayLiteral("model")
                                 << QByteArrayLiteral("modelData");
        }
        mChangeHandler = metaObject()->method(metaObject()->indexOfMethod(HANDLER));
        if (!mDisplayRoleName.isEmpty())
            mRoles.insert(Qt::DisplayRole, QByteArrayLiteral("display"));
        mRoles.insert(baseRole(), QByteArrayLiteral("qtObject"));
        int role = baseRole() + 1;
        for (int i = 0; i < mItemMetaObject.propertyCount(); ++i, ++role) {
            const QMetaProperty property = mItemMetaObject.property(i);
            const QByteArray name(property.name());
            if (roleNamesBlacklist().contains(name)) {
                qWarning("Can't have \"%s\" as a role name in %s", name.constData(),
                         className().constData());
                continue;
            }
            mRoles.insert(role, name);
            if (property.hasNotifySignal())
                mSignalRoles.insert(property.notifySignalIndex(), role);
        }
    }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: rows only under the invisible root.
        return parent.isValid() ? 0 : mItems.count();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        T* item = At(index.row());
        const QByteArray roleName = RoleName(role);
        if (!item || roleName.isEmpty())
            return QVariant();
        if (role == baseRole())
            return QVariant::fromValue(static_cast<QObject*>(item));
        return item->property(roleName.constData());
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        T* item = At(index.row());
        const QByteArray roleName = RoleName(role);
        if (!item || role == baseRole() || roleName.isEmpty())
            return false;
        // The item's own notify signal reports the change back.
        return item->setProperty(roleName.constData(), value);
    }

    QHash<int, QByteArray> roleNames() const override { return mRoles; }

    // QML operations
    int size() const override { return mCount; }
    int count() const override { return mCount; }
    bool isEmpty() const override { return mItems.isEmpty(); }
    bool contains(QObject* item) const override { return mItems.contains(qobject_cast<T*>(item)); }
    int indexOf(QObject* item) const override { return mItems.indexOf(qobject_cast<T*>(item)); }

    int roleForName(const QByteArray& name) const override
    {
        for (auto it = mRoles.constBegin(); it != mRoles.constEnd(); ++it) {
            if (it.value() == name)
                return it.key();
        }
        return -1;
    }

    void clear() override
    {
        if (mItems.isEmpty())
            return;
        beginRemoveRows(noParent(), 0, mItems.count() - 1);
        const QList<T*> items = mItems;
        mItems.clear();
        for (T* item : items)
            DereferenceItem(item);
        endRemoveRows();
        UpdateCount();
    }

    void append(QObject* item) override { append(qobject_cast<T*>(item)); }
    void prepend(QObject* item) override { prepend(qobject_cast<T*>(item)); }
    void insert(int idx, QObject* item) override { insert(idx, qobject_cast<T*>(item)); }

    // Moves the entry at idx to before the entry that is at pos now (Qt's
    // move semantics): it ends at pos - 1 when idx < pos, else at pos. pos may
    // be the count (to the end). A move that changes nothing - pos equal to
    // idx or idx + 1 - and out-of-range indices are ignored without a
    // notification.
    void move(int idx, int pos) override
    {
        const int count = mItems.count();
        if (idx < 0 || idx >= count || pos < 0 || pos > count || pos == idx || pos == idx + 1)
            return;
        beginMoveRows(noParent(), idx, idx, noParent(), pos);
        mItems.move(idx, idx < pos ? pos - 1 : pos);
        endMoveRows();
    }

    void remove(QObject* item) override
    {
        T* typed = qobject_cast<T*>(item);
        if (typed)
            remove(indexOf(typed));
    }

    void remove(int idx) override
    {
        if (idx < 0 || idx >= mItems.count())
            return;
        beginRemoveRows(noParent(), idx, idx);
        T* item = mItems.takeAt(idx);
        DereferenceItem(item);
        endRemoveRows();
        UpdateCount();
    }

    QObject* get(int idx) const override { return At(idx); }

    QObject* get(const QString& uid) const override
    {
        return !mUidIndex.isEmpty() ? mUidIndex.value(uid, nullptr) : nullptr;
    }

    // Null on an empty model.
    QObject* getFirst() const override { return mItems.isEmpty() ? nullptr : mItems.first(); }
    QObject* getLast() const override { return mItems.isEmpty() ? nullptr : mItems.last(); }

    QVariantList toVarArray() const override
    {
        QVariantList list;
        list.reserve(mItems.count());
        for (T* item : mItems)
            list.append(QVariant::fromValue(item));
        return list;
    }

    // Typed operations for code
    void append(T* item)
    {
        if (item)
            InsertAt(mItems.count(), item);
    }

    void prepend(T* item)
    {
        if (item)
            InsertAt(0, item);
    }

    // An index outside 0 to count is ignored.
    void insert(int idx, T* item)
    {
        if (item && idx >= 0 && idx <= mItems.count())
            InsertAt(idx, item);
    }

    void append(const QList<T*>& items)
    {
        if (items.isEmpty())
            return;
        const int first = mItems.count();
        beginInsertRows(noParent(), first, first + items.count() - 1);
        mItems.reserve(first + items.count());
        for (T* item : items)
            mItems.append(item);
        for (T* item : items) {
            if (item)
                ReferenceItem(item);
        }
        endInsertRows();
        UpdateCount();
    }

    T* at(int idx) const { return At(idx); }
    const QList<T*>& toList() const { return mItems; }
    typename QList<T*>::const_iterator begin() const { return mItems.constBegin(); }
    typename QList<T*>::const_iterator end() const { return mItems.constEnd(); }

protected:
    void onItemPropertyChanged() override
    {
        T* item = qobject_cast<T*>(sender());
        const int row = mItems.indexOf(item);
        const int role = mSignalRoles.value(senderSignalIndex(), -1);
        if (row >= 0 && role >= 0) {
            QVector<int> roles{role};
            if (!mDisplayRoleName.isEmpty() && mRoles.value(role) == mDisplayRoleName)
                roles.append(Qt::DisplayRole);
            const QModelIndex changed = index(row, 0, noParent());
            emit dataChanged(changed, changed, roles);
        }
        if (!mUidRoleName.isEmpty() && item) {
            const QByteArray roleName = mRoles.value(role);
            if (!roleName.isEmpty() && roleName == mUidRoleName)
                UpdateUidIndex(item);
        }
    }

private:
    static const char* const HANDLER;

    static QSet<QByteArray>& roleNamesBlacklist()
    {
        static QSet<QByteArray> blacklist;
        return blacklist;
    }
    static const QByteArray& className()
    {
        static const QByteArray name = QByteArrayLiteral("QQmlObjectListModel<") +
                                       QByteArray(T::staticMetaObject.className()) + '>';
        return name;
    }
    static int baseRole() { return Qt::UserRole; }
    static const QModelIndex& noParent()
    {
        static const QModelIndex invalid;
        return invalid;
    }

    T* At(int row) const { return row >= 0 && row < mItems.count() ? mItems.at(row) : nullptr; }

    QByteArray RoleName(int role) const
    {
        return role == Qt::DisplayRole ? mDisplayRoleName : mRoles.value(role);
    }

    void InsertAt(int row, T* item)
    {
        beginInsertRows(noParent(), row, row);
        mItems.insert(row, item);
        ReferenceItem(item);
        endInsertRows();
        UpdateCount();
    }

    void ReferenceItem(T* item)
    {
        if (!item->parent())
            item->setParent(this);
        for (auto it = mSignalRoles.constBegin(); it != mSignalRoles.constEnd(); ++it) {
            connect(item, item->metaObject()->method(it.key()), this, mChangeHandler,
                    Qt::UniqueConnection);
        }
        if (!mUidRoleName.isEmpty())
            UpdateUidIndex(item);
    }

    void DereferenceItem(T* item)
    {
        // The same item may sit in more than one row; it stays attached, and
        // alive, while any row still holds it.
        if (!item || mItems.contains(item))
            return;
        item->disconnect(this);
        disconnect(item);
        if (!mUidRoleName.isEmpty()) {
            const QString key = mUidIndex.key(item, QString());
            if (!key.isEmpty())
                mUidIndex.remove(key);
        }
        if (item->parent() == this)
            item->deleteLater();
    }

    void UpdateUidIndex(T* item)
    {
        const QString oldKey = mUidIndex.key(item, QString());
        if (!oldKey.isEmpty())
            mUidIndex.remove(oldKey);
        const QString key = item->property(mUidRoleName.constData()).toString();
        if (!key.isEmpty())
            mUidIndex.insert(key, item);
    }

    void UpdateCount()
    {
        if (mCount != mItems.count()) {
            mCount = mItems.count();
            emit countChanged();
        }
    }

    int mCount;
    QByteArray mUidRoleName;
    QByteArray mDisplayRoleName;
    QMetaObject mItemMetaObject;
    QMetaMethod mChangeHandler;
    QHash<int, QByteArray> mRoles;
    QHash<int, int> mSignalRoles;
    QList<T*> mItems;
    QHash<QString, T*> mUidIndex;
};

template <class T>
const char* const QQmlObjectListModel<T>::HANDLER = "onItemPropertyChanged()";

// Registers QQmlObjectListModel<T>* with the meta-type system under the name
// "QQmlObjectListModel<cX>*" (cX the class name of T), so that backends can
// publish such models as properties. Start-up calls it once per item class.
template <class T>
int RegisterObjectListModelType()
{
    const QByteArray name = QByteArrayLiteral("QQmlObjectListModel<") +
                            QByteArray(T::staticMetaObject.className()) + QByteArrayLiteral(">*");
    return qRegisterMetaType<QQmlObjectListModel<T>*>(name.constData());
}
