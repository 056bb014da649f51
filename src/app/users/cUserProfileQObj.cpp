/*
 * Holds the values of one profile and announces changes made through its setters, except for the
 * password value, which changes silently. The setters neither compare with the old value nor
 * contact the unit; sending is left to the owner.
 */
#include "cUserProfileQObj.h"

cUserProfileQObj::cUserProfileQObj(bool isAdmin, QObject* parent)
    : QObject(parent)
    , mIsAdmin(isAdmin)
{
    // Written directly because setPermissions returns early on this object.
    if (isAdmin)
        mPermissions = QList<bool>({true});
}

void cUserProfileQObj::setUserName(const QString& name)
{
    mUserName = name;
    emit userNameChanged();
}

void cUserProfileQObj::setComment(const QString& comment)
{
    mComment = comment;
    emit commentChanged();
}

void cUserProfileQObj::setIsActive(bool active)
{
    mIsActive = active;
    emit isActiveChanged();
}

void cUserProfileQObj::setPermissions(const QList<bool>& permissions)
{
    if (mIsAdmin)
        return;
    mPermissions = permissions;
    emit permissionsChanged();
}

bool cUserProfileQObj::queryPermission(int which) const
{
    // An index outside the list reads as not granted, so an empty list grants nothing.
    return which >= 0 && which < mPermissions.size() && mPermissions.at(which);
}

bool cUserPermissionsQuery::hasPermission(int which) const
{
    return which >= 0 && which < mPermissions.size() && mPermissions.at(which);
}
