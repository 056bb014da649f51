#pragma once
// One profile of the connected unit as QML sees it, and the logged-in
// user's permissions. The password value is held but never published.

#include "TBNetTypes.h"
#include "cUserProfile.h"

#include <QList>
#include <QObject>
#include <QString>

class cUserProfileQObj : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
    Q_PROPERTY(QList<bool> permissions READ permissions WRITE setPermissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin CONSTANT)
public:
    // The administrator's object starts with its one permission granted,
    // every other with none.
    explicit cUserProfileQObj(bool isAdmin, QObject* parent = nullptr);

    QString userName() const { return mUserName; }
    QString comment() const { return mComment; }
    bool isActive() const { return mIsActive; }
    QList<bool> permissions() const { return mPermissions; }
    bool isAdmin() const { return mIsAdmin; }
    ULONG password() const { return mPassword; }

    void setUserName(const QString& name);
    void setComment(const QString& comment);
    void setIsActive(bool active);
    // Ignored on the administrator's object: the administrator keeps every permission.
    void setPermissions(const QList<bool>& permissions);
    void setPassword(ULONG value) { mPassword = value; }

    Q_INVOKABLE bool queryPermission(int which) const;

signals:
    void userNameChanged();
    void commentChanged();
    void isActiveChanged();
    void permissionsChanged();

private:
    QString mUserName;
    QString mComment;
    bool mIsActive = false;
    QList<bool> mPermissions;
    const bool mIsAdmin;
    ULONG mPassword = 0;
};

class cUserPermissionsQuery : public QObject
{
    Q_OBJECT
public:
    explicit cUserPermissionsQuery(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE bool hasPermission(int which) const;
    // Emits nothing: the manager object announces the change.
    void setPermissions(const QList<bool>& permissions) { mPermissions = permissions; }

private:
    QList<bool> mPermissions;
};
