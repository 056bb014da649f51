#pragma once
// A list model of plain values (numbers, texts) for QML views, with the one
// role 256 "qtVariant". The model owns copies of its values. Out-of-range
// rows are ignored or answered with an invalid QVariant. GUI thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QVariantList>

class QQmlVariantListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit QQmlVariantListModel(QObject* parent = nullptr);
    // Announces the removal of every row and countChanged(0) before it goes.
    ~QQmlVariantListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged(int count);

public slots:
    void clear();
    int count() const;
    bool isEmpty() const;
    void append(const QVariant& item);
    void prepend(const QVariant& item);
    // idx outside 0 to count: ignored.
    void insert(int idx, const QVariant& item);
    void appendList(const QVariantList& itemList);
    // The values end up at the front in reverse list order.
    void prependList(const QVariantList& itemList);
    // idx outside 0 to count: ignored. The values keep their order.
    void insertList(int idx, const QVariantList& itemList);
    void replace(int pos, const QVariant& item);
    // The value at idx ends at index pos; indices outside the list are ignored.
    void move(int idx, int pos);
    void remove(int idx);
    QVariant get(int idx) const;
    QVariantList list() const;

private:
    void UpdateCount();
    bool IsRow(int row) const { return row >= 0 && row < mItems.count(); }

    int mCount;
    QList<QVariant> mItems;
    QHash<int, QByteArray> mRoles;
};
