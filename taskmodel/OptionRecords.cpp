/*
 * Builds the records that make up a domain's options and supplies the methods that do more than
 * hold a value. Records with nested parts create them in their constructors, with themselves as
 * parent, and hand out the same pointers from then on. A password enters through SetPassword
 * already sealed, is bound when Pass is read and is opened through Secret. The saver's identity
 * runs from ReadUserStamp through TDBInfo into TSaverStamp::Renew, which a domain reaches by
 * UpdateStamp.
 */
#include "taskmodel/OptionRecords.h"

#include "foundation/PasswordSeal.h"
#include "taskmodel/UserStamp.h"

#include "foundation/Versions.h"

namespace kv {

// ---- TDBInfo / TUserInfo

TDBInfo::TDBInfo(TDbSession *session, QObject *parent) : TDBInfo(ReadUserStamp(session), parent) {}

// The session constructor reads the stamp first and then delegates here, so a failed read ends
// before any field is set.
TDBInfo::TDBInfo(const TUserStamp &s, QObject *parent) : TPersistent(parent)
{
    m_dbUser = s.DBUser;
    m_dateTime = s.DateTime;
    m_host = s.Host;
    m_osUser = s.OSUser;
    m_ip = s.IP;
    m_lang = s.Lang;
    m_language = s.Language;
    m_nlsCalendar = s.NlsCalendar;
    m_nlsCurrency = s.NlsCurrency;
    m_nlsDateFormat = s.NlsDateFormat;
    m_nlsDateLanguage = s.NlsDateLanguage;
    m_nlsTerritory = s.NlsTerritory;
    m_nlsSort = s.NlsSort;
}

TUserInfo::TUserInfo(TDbSession *session, QObject *parent) : TDBInfo(session, parent) {}

// ---- log-on pairs

TLogonParam::TLogonParam(QObject *parent) : TPersistent(parent) {}

void TLogonParam::SetPassword(const QString &clear) { m_pass = SealPassword(clear); }

// Binding is worked out at each read from the user and database as they stand then, while m_pass
// keeps what was entered; the result can therefore change after SetUser or SetHost.
QString TLogonParam::Pass() const { return BindEnteredPassword(m_pass, PassPurpose(), PassDatabase(), m_user); }

TLogonSecret TLogonParam::Secret() const { return OpenSealedLogon(Pass(), PassPurpose()); }

TLogonSecret TLogonParam::SecretFor(const QString &ownDatabase) const
{
    TLogonSecret secret = Secret();
    secret.Bind(TLogonTarget::Of(ownDatabase, m_user));
    return secret;
}

bool TLogonParam::HoldsPurposeLess() const { return IsPurposeLessPassword(m_pass); }

// Pass and Secret both ask through this virtual, so an override such as TExpOptions changes the
// purpose for binding and opening together.
TSealPurpose TLogonParam::PassPurpose() const { return TSealPurpose::DomainLogon; }

TExpOptions::TExpOptions(QObject *parent) : TLogonParam(parent) {}

TSealPurpose TExpOptions::PassPurpose() const { return TSealPurpose::Backup; }

TInfoOptions::TInfoOptions(QObject *parent) : TPersistent(parent) {}

// ---- addresses

TURLItem::TURLItem(TCollection *collection) : TCollectionItem(collection) {}

QString TURLItem::GetBaseURL() const
{
    // "srv/upd" becomes "srv/upd/", a host that already ends in "/" stays as it is, and an empty
    // host gives "/".
    return m_host.endsWith(QLatin1Char('/')) ? m_host : m_host + QLatin1Char('/');
}

TUpdateURLItem::TUpdateURLItem(TCollection *collection) : TURLItem(collection) {}

TUpdateURLItems::TUpdateURLItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TUpdateURLItem>(), owner) {}

TUpdateOptions::TUpdateOptions(QObject *parent) : TPersistent(parent), m_items(new TUpdateURLItems(this)) {}

bool TUpdateOptions::IsEmpty() const
{
    for (int i = 0; i < m_items->Count(); ++i) {
        const TUpdateURLItem *item = m_items->GetItem(i);
        if (item->Enabled() && !item->Host().isEmpty() && !item->FileName().isEmpty())
            return false;
    }
    return true;
}

TSendURLItem::TSendURLItem(TCollection *collection) : TURLItem(collection) {}

TSendURLItems::TSendURLItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TSendURLItem>(), owner) {}

void TSendURLItems::AddEnabled(const TCollection *other)
{
    if (!other)
        return;
    // Fixed before the first Add: a list of 2 usable items appended to itself ends with 4, while a
    // count read on each pass would keep growing ahead of the index.
    const int count = other->Count(); // the other list may be this one
    for (int i = 0; i < count; ++i) {
        // The cast is to the shared base, so update items serve as a source too; an item of
        // another kind gives null and is skipped. Only Host is copied, as a new item starts
        // enabled.
        const auto *item = qobject_cast<const TURLItem *>(other->Items(i));
        if (item && item->Enabled() && !item->Host().isEmpty())
            Add()->SetHost(item->Host());
    }
}

TSendingOptions::TSendingOptions(QObject *parent) : TPersistent(parent), m_items(new TSendURLItems(this)) {}

// ---- script lists

TSQLScriptItem::TSQLScriptItem(TCollection *collection)
    : TCollectionItem(collection), m_logon(new TLogonParam(this))
{
}

TSQLScriptItems::TSQLScriptItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TSQLScriptItem>(), owner) {}

TLoadingOptions::TLoadingOptions(QObject *parent)
    : TPersistent(parent), m_baseLogon(new TLogonParam(this)), m_scripts(new TSQLScriptItems(this))
{
}

TSQLScriptsOptions::TSQLScriptsOptions(QObject *parent)
    : TPersistent(parent), m_baseLogon(new TLogonParam(this)), m_connect(new TSQLScriptItems(this)),
      m_disconnect(new TSQLScriptItems(this))
{
}

// ---- domain options

TDomainOptions::TDomainOptions(QObject *parent)
    : TPersistent(parent), m_captionSql(DefaultCaptionSQLText()), m_info(new TInfoOptions(this)),
      m_exp(new TExpOptions(this)), m_loading(new TLoadingOptions(this)), m_scripts(new TSQLScriptsOptions(this)),
      m_update(new TUpdateOptions(this)), m_sending(new TSendingOptions(this))
{
}

QString TDomainOptions::DefaultCaptionSQLText()
{
    // A PL/SQL block that answers through its three binds. The handler turns an error raised in
    // the body into null texts and image -1, so a replacement script should set the same binds on
    // both paths.
    return QStringLiteral("declare\r\nbegin\r\n  :NAME := 'Подключение';\r\n  :VERSION := '';\r\n"
                          "  :IMAGE_INDEX := -1;\r\nexception when others then\r\n  :NAME := null;\r\n"
                          "  :VERSION := null;\r\n  :IMAGE_INDEX := -1;\r\nend;");
}

void TSaverStamp::Renew(TDbSession *session)
{
    ++Version;
    const TUserInfo info(session);
    Host = info.Host();
    DBUser = info.DBUser();
    OSUser = info.OSUser();
    DateTime = info.DateTime();
    IP = info.IP();
    // Without a version block the APPVersion from before stays in the stamp.
    if (const auto version = ProgramFileVersion())
        APPVersion = *version;
}

void TDomainOptions::UpdateStamp(TDbSession *session) { m_stamp.Renew(session); }

std::optional<QString> ProgramFileVersion()
{
    TMVersions versions;
    if (!versions.Load())
        return std::nullopt;
    return versions.FileVersion;
}

} // namespace kv
