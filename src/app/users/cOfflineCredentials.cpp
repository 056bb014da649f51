/*
 * Reads and writes one login through a QSettings object that is either made here and deleted with
 * the class, or lent by the caller. Nothing is cached, so each getter sees what the store holds at
 * that moment. A password text goes through cEncryption to SetPasswordValue, which writes the
 * decimal digits that PasswordValue parses back.
 */
#include "users/cOfflineCredentials.h"

#include "TBNetTrace.h"
#include "cEncryption.h"

cOfflineCredentials::cOfflineCredentials()
    : mSettings(new QSettings(QSettings::IniFormat, QSettings::UserScope,
                              QStringLiteral("Tollan & Brisk"), QStringLiteral("ZRM")))
    , mOwned(true)
{
}

cOfflineCredentials::cOfflineCredentials(QSettings& settings)
    : mSettings(&settings)
    , mOwned(false)
{
}

cOfflineCredentials::~cOfflineCredentials()
{
    if (mOwned)
        delete mSettings;
}

QString cOfflineCredentials::UserName() const
{
    return mSettings->value(USER_NAME_KEY, QStringLiteral("Admin")).toString();
}

ULONG cOfflineCredentials::PasswordValue() const
{
    const QVariant stored = mSettings->value(PASSWORD_VALUE_KEY);
    if (!stored.isValid())
        return cEncryption::BlankPasswordValue();
    bool ok = false;
    const qulonglong value = stored.toString().trimmed().toULongLong(&ok, 10);
    // Has to come before the cast to ULONG: 4294967296 parses without error, yet is one more than
    // 32 bits can hold.
    if (!ok || value > 0xFFFFFFFFull) {
        TRACE_ERR("Offline login setting %s is not a password value; the blank value is used",
                  PASSWORD_VALUE_KEY);
        return cEncryption::BlankPasswordValue();
    }
    return ULONG(value);
}

void cOfflineCredentials::SetUserName(const QString& name)
{
    mSettings->setValue(USER_NAME_KEY, name);
}

void cOfflineCredentials::SetPasswordValue(ULONG value)
{
    mSettings->setValue(PASSWORD_VALUE_KEY, QString::number(qulonglong(value)));
}

void cOfflineCredentials::SetPassword(const QString& password)
{
    SetPasswordValue(cEncryption::EncryptPasswordText(password));
}
