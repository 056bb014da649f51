#pragma once
// The login used when the application runs the unit core in-process: a
// user name (default "Admin") and a password value (default the blank
// value), kept in the application's INI settings. The value is stored as
// a decimal number, never as text; a stored entry that is not a number of
// 32 bits reads as the default, traced.

#include "TBNetTypes.h"

#include <QSettings>
#include <QString>

class cOfflineCredentials
{
public:
    static constexpr const char* USER_NAME_KEY = "OfflineLogin/UserName";
    static constexpr const char* PASSWORD_VALUE_KEY = "OfflineLogin/PasswordValue";

    // The application's INI settings (organisation "Tollan & Brisk", application "ZRM").
    cOfflineCredentials();
    // Other settings, for tests: not owned.
    explicit cOfflineCredentials(QSettings& settings);
    ~cOfflineCredentials();

    QString UserName() const;
    ULONG PasswordValue() const;
    void SetUserName(const QString& name);
    void SetPasswordValue(ULONG value);
    // Pads and scrambles password; only its value is kept.
    void SetPassword(const QString& password);

private:
    QSettings* mSettings;
    bool mOwned;

    cOfflineCredentials(const cOfflineCredentials&) = delete;
    cOfflineCredentials& operator=(const cOfflineCredentials&) = delete;
};
