#pragma once
// Records the change notifications of a list model, in order, as short
// texts: "insert 0-2", "remove 1-1", "move 0>2", "data 1-1 [258]". The test
// adds its own entries for the count signal.

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

class cModelJournal
{
public:
    explicit cModelJournal(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &mContext,
                         [this](const QModelIndex&, int first, int last) {
                             mEntries << QStringLiteral("insert %1-%2").arg(first).arg(last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &mContext,
                         [this](const QModelIndex&, int first, int last) {
                             mEntries << QStringLiteral("remove %1-%2").arg(first).arg(last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &mContext,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int row) {
                             mEntries << QStringLiteral("move %1>%2").arg(first).arg(row);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &mContext,
                         [this](const QModelIndex& from, const QModelIndex& to,
                                const QVector<int>& roles) {
                             QStringList numbers;
                             for (int role : roles)
                                 numbers << QString::number(role);
                             mEntries << QStringLiteral("data %1-%2 [%3]")
                                             .arg(from.row())
                                             .arg(to.row())
                                             .arg(numbers.join(QLatin1Char(',')));
                         });
    }

    // Context for the test's own connections, so they end with the journal.
    QObject* Context() { return &mContext; }

    QStringList mEntries;

private:
    // Ends the connections when the journal goes, whatever outlives it.
    QObject mContext;
};
