#pragma once
// The small stored records that domain and task options are made of: who saved last, log-on pairs,
// backup log-on, information addresses, update sources, message addresses and script lists.
#include "foundation/PasswordSeal.h"
#include "platform/core/Collection.h"
#include "platform/core/Persistent.h"

#include <QStringList>
#include <optional>

namespace kv {

class TDbSession;
class THost;
struct TUserStamp;

// Who saved a text last, from where, when and with which program version: the stamp that task and
// domain options both carry.
struct TSaverStamp {
    int Version = 0;
    QString Host, DBUser, OSUser, DateTime, IP, APPVersion;
    // Version + 1, then the saver's identity from the database and the program's version.
    void Renew(TDbSession *session);
};

// Identity of the saving user, read from the database when the record is built, on the given session.
// A database error leaves the constructor.
class TDBInfo : public TPersistent {
    Q_OBJECT
public:
    explicit TDBInfo(TDbSession *session, QObject *parent = nullptr);
    // The identity already read.
    TDBInfo(const TUserStamp &stamp, QObject *parent);

    QString Host() const { return m_host; }
    QString DBUser() const { return m_dbUser; }
    QString OSUser() const { return m_osUser; }
    QString DateTime() const { return m_dateTime; }
    QString IP() const { return m_ip; }
    QString Lang() const { return m_lang; }
    QString Language() const { return m_language; }
    QString NlsCalendar() const { return m_nlsCalendar; }
    QString NlsCurrency() const { return m_nlsCurrency; }
    QString NlsDateFormat() const { return m_nlsDateFormat; }
    QString NlsDateLanguage() const { return m_nlsDateLanguage; }
    QString NlsTerritory() const { return m_nlsTerritory; }
    QString NlsSort() const { return m_nlsSort; }

private:
    QString m_host, m_dbUser, m_osUser, m_dateTime, m_ip, m_lang, m_language, m_nlsCalendar, m_nlsCurrency,
        m_nlsDateFormat, m_nlsDateLanguage, m_nlsTerritory, m_nlsSort;
};

class TUserInfo : public TDBInfo {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host)
    Q_PROPERTY(QString DBUser READ DBUser)
    Q_PROPERTY(QString OSUser READ OSUser)
    Q_PROPERTY(QString DateTime READ DateTime)
    Q_PROPERTY(QString IP READ IP)
public:
    explicit TUserInfo(TDbSession *session, QObject *parent = nullptr);
};

// A log-on pair of a domain's scripts. Pass is kept sealed (see PasswordSeal.h): SetPassword seals a
// clear password; Pass gives one entered in this process bound to the pair's purpose and target, so a
// save stores it so (a backup's only once its server, database and user are named, else none); Secret
// opens it for this pair's own log-on only.
class TLogonParam : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString User READ User WRITE SetUser)
    Q_PROPERTY(QString Pass READ Pass WRITE SetPass)
public:
    explicit TLogonParam(QObject *parent = nullptr);

    QString User() const { return m_user; }
    void SetUser(const QString &v) { m_user = v; }
    QString Pass() const;
    void SetPass(const QString &v) { m_pass = v; }
    Q_INVOKABLE bool IsUserStored() const { return !m_user.isEmpty(); }
    Q_INVOKABLE bool IsPassStored() const { return !m_pass.isEmpty(); }

    void SetPassword(const QString &clear);
    // The password for this pair's log-on, released for its target (raises EConvertError for a box of
    // another purpose).
    TLogonSecret Secret() const;
    // A domain script's pair logs on to the database its domain is read from: its password released for
    // that database and this pair's user, the one place such a password is bound.
    TLogonSecret SecretFor(const QString &ownDatabase) const;
    // The pair holds a password of an older version or file that names no purpose.
    bool HoldsPurposeLess() const;
    // The password as read or entered, before the pair binds it; what the pair's password is for.
    QString StoredPass() const { return m_pass; }
    TSealPurpose Purpose() const { return PassPurpose(); }
    // A pair counts as given when both User and Pass are set.
    bool IsGiven() const { return !m_user.isEmpty() && !m_pass.isEmpty(); }

protected:
    // What the pair's password is for and the database it goes to (empty: the one its domain is stored in).
    virtual TSealPurpose PassPurpose() const;
    virtual QString PassDatabase() const { return QString(); }

private:
    QString m_user, m_pass;
};

class TExpOptions : public TLogonParam {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(QString DopParam READ DopParam WRITE SetDopParam)
public:
    explicit TExpOptions(QObject *parent = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString &v) { m_host = v; }
    QString DopParam() const { return m_dopParam; }
    void SetDopParam(const QString &v) { m_dopParam = v; }
    Q_INVOKABLE bool IsHostStored() const { return !m_host.isEmpty(); }
    Q_INVOKABLE bool IsDopParamStored() const { return !m_dopParam.isEmpty(); }

    bool IsIncomplete() const { return m_host.isEmpty() || User().isEmpty() || Pass().isEmpty(); }

protected:
    TSealPurpose PassPurpose() const override;
    QString PassDatabase() const override { return m_host; }

private:
    QString m_host, m_dopParam;
};

class TInfoOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Web READ Web WRITE SetWeb)
    Q_PROPERTY(QString Mail READ Mail WRITE SetMail)
public:
    explicit TInfoOptions(QObject *parent = nullptr);

    QString Web() const { return m_web; }
    void SetWeb(const QString &v) { m_web = v; }
    QString Mail() const { return m_mail; }
    void SetMail(const QString &v) { m_mail = v; }
    Q_INVOKABLE bool IsWebStored() const { return !m_web.isEmpty(); }
    Q_INVOKABLE bool IsMailStored() const { return !m_mail.isEmpty(); }

private:
    QString m_web, m_mail;
};

class TURLItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    Q_INVOKABLE explicit TURLItem(TCollection *collection = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString &v) { m_host = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    Q_INVOKABLE bool IsHostStored() const { return !m_host.isEmpty(); }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }

    // Host with one trailing "/".
    QString GetBaseURL() const;

private:
    QString m_host;
    bool m_enabled = true;
};

class TUpdateURLItem : public TURLItem {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
    Q_INVOKABLE explicit TUpdateURLItem(TCollection *collection = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &v) { m_fileName = v; }

private:
    QString m_fileName;
};

class TUpdateURLItems : public TCollection {
    Q_OBJECT
public:
    explicit TUpdateURLItems(QObject *owner = nullptr);
    TUpdateURLItem *GetItem(int index) const { return static_cast<TUpdateURLItem *>(Items(index)); }
    TUpdateURLItem *Add() { return static_cast<TUpdateURLItem *>(TCollection::Add()); }
};

class TUpdateOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TUpdateURLItems *URLItems READ URLItems)
public:
    explicit TUpdateOptions(QObject *parent = nullptr);
    TUpdateURLItems *URLItems() const { return m_items; }
    // True when no item is enabled with both a Host and a FileName.
    bool IsEmpty() const;

private:
    TUpdateURLItems *m_items;
};

class TSendURLItem : public TURLItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSendURLItem(TCollection *collection = nullptr);
};

class TSendURLItems : public TCollection {
    Q_OBJECT
public:
    explicit TSendURLItems(QObject *owner = nullptr);
    TSendURLItem *GetItem(int index) const { return static_cast<TSendURLItem *>(Items(index)); }
    TSendURLItem *Add() { return static_cast<TSendURLItem *>(TCollection::Add()); }
    // Appends an enabled item for every enabled item of the other list that has a Host.
    void AddEnabled(const TCollection *other);
};

class TSendingOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TSendURLItems *URLItems READ URLItems)
public:
    explicit TSendingOptions(QObject *parent = nullptr);
    TSendURLItems *URLItems() const { return m_items; }

private:
    TSendURLItems *m_items;
};

class TSQLScriptItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Script READ Script WRITE SetScript)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TLogonParam *Logon READ Logon)
public:
    Q_INVOKABLE explicit TSQLScriptItem(TCollection *collection = nullptr);

    QString Script() const { return m_script; }
    void SetScript(const QString &v) { m_script = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    Q_INVOKABLE bool IsScriptStored() const { return !m_script.isEmpty(); }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }
    TLogonParam *Logon() const { return m_logon; }

private:
    QString m_script;
    bool m_enabled = true;
    TLogonParam *m_logon;
};

class TSQLScriptItems : public TCollection {
    Q_OBJECT
public:
    explicit TSQLScriptItems(QObject *owner = nullptr);
    TSQLScriptItem *GetItem(int index) const { return static_cast<TSQLScriptItem *>(Items(index)); }
    TSQLScriptItem *Add() { return static_cast<TSQLScriptItem *>(TCollection::Add()); }
};

class TLoadingOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TLogonParam *BaseLogon READ BaseLogon)
    Q_PROPERTY(kv::TSQLScriptItems *SQLScripts READ SQLScripts)
public:
    explicit TLoadingOptions(QObject *parent = nullptr);
    TLogonParam *BaseLogon() const { return m_baseLogon; }
    TSQLScriptItems *SQLScripts() const { return m_scripts; }

private:
    TLogonParam *m_baseLogon;
    TSQLScriptItems *m_scripts;
};

// Connect and disconnect scripts of a domain (running them: ScriptLists.cpp, with its dialogs).
class TSQLScriptsOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TLogonParam *BaseLogon READ BaseLogon)
    Q_PROPERTY(kv::TSQLScriptItems *Connect READ Connect)
    Q_PROPERTY(kv::TSQLScriptItems *Disconnect READ Disconnect)
public:
    explicit TSQLScriptsOptions(QObject *parent = nullptr);
    TLogonParam *BaseLogon() const { return m_baseLogon; }
    TSQLScriptItems *Connect() const { return m_connect; }
    TSQLScriptItems *Disconnect() const { return m_disconnect; }

    // Runs the enabled scripts of the list, each on a session of its own (the item's log-on, else
    // the base log-on) on the database of the host's session; nothing without one. A session that
    // cannot log on gets the host's log-on retry (given up: the item is skipped without a message).
    // With showErrors each failure goes to the host's error dialog; the list always goes on.
    // Returns the failed items' message and details texts.
    QStringList RunScripts(THost &host, const TSQLScriptItems *list, bool showErrors) const;
    QStringList RunConnectScripts(THost &host) const;    // Connect, errors shown
    QStringList RunDisconnectScripts(THost &host) const; // Disconnect, silent

private:
    TLogonParam *m_baseLogon;
    TSQLScriptItems *m_connect;
    TSQLScriptItems *m_disconnect;
};

class TDomainOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Version READ Version WRITE SetVersion)
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(QString DBUser READ DBUser WRITE SetDBUser)
    Q_PROPERTY(QString OSUser READ OSUser WRITE SetOSUser)
    Q_PROPERTY(QString DateTime READ DateTime WRITE SetDateTime)
    Q_PROPERTY(QString IP READ IP WRITE SetIP)
    Q_PROPERTY(QString APPVersion READ APPVersion WRITE SetAPPVersion)
    Q_PROPERTY(QString CaptionSQLText READ CaptionSQLText WRITE SetCaptionSQLText)
    Q_PROPERTY(kv::TInfoOptions *InfoOptions READ InfoOptions)
    Q_PROPERTY(kv::TExpOptions *ExpOptions READ ExpOptions)
    Q_PROPERTY(kv::TLoadingOptions *LoadingOptions READ LoadingOptions)
    Q_PROPERTY(kv::TSQLScriptsOptions *ScriptsOptions READ ScriptsOptions)
    Q_PROPERTY(kv::TUpdateOptions *UpdateOptions READ UpdateOptions)
    Q_PROPERTY(kv::TSendingOptions *SendingOptions READ SendingOptions)
public:
    explicit TDomainOptions(QObject *parent = nullptr);

    static QString DefaultCaptionSQLText();

    int Version() const { return m_stamp.Version; }
    void SetVersion(int v) { m_stamp.Version = v; }
    QString Host() const { return m_stamp.Host; }
    void SetHost(const QString &v) { m_stamp.Host = v; }
    QString DBUser() const { return m_stamp.DBUser; }
    void SetDBUser(const QString &v) { m_stamp.DBUser = v; }
    QString OSUser() const { return m_stamp.OSUser; }
    void SetOSUser(const QString &v) { m_stamp.OSUser = v; }
    QString DateTime() const { return m_stamp.DateTime; }
    void SetDateTime(const QString &v) { m_stamp.DateTime = v; }
    QString IP() const { return m_stamp.IP; }
    void SetIP(const QString &v) { m_stamp.IP = v; }
    QString APPVersion() const { return m_stamp.APPVersion; }
    void SetAPPVersion(const QString &v) { m_stamp.APPVersion = v; }
    QString CaptionSQLText() const { return m_captionSql; }
    void SetCaptionSQLText(const QString &v) { m_captionSql = v; }
    TInfoOptions *InfoOptions() const { return m_info; }
    TExpOptions *ExpOptions() const { return m_exp; }
    TLoadingOptions *LoadingOptions() const { return m_loading; }
    TSQLScriptsOptions *ScriptsOptions() const { return m_scripts; }
    TUpdateOptions *UpdateOptions() const { return m_update; }
    TSendingOptions *SendingOptions() const { return m_sending; }

    // Version + 1, then the saver's identity from the database and the program's version.
    void UpdateStamp(TDbSession *session);

private:
    TSaverStamp m_stamp;
    QString m_captionSql;
    TInfoOptions *m_info;
    TExpOptions *m_exp;
    TLoadingOptions *m_loading;
    TSQLScriptsOptions *m_scripts;
    TUpdateOptions *m_update;
    TSendingOptions *m_sending;
};

// The running program's file version; none when it has no version block.
std::optional<QString> ProgramFileVersion();

} // namespace kv
