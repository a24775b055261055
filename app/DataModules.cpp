/*
 * Holds what the program shares: the picture lists in one module, the database sessions in the
 * other. Sessions live in a map from index to session, schema and schema user ID, and m_current
 * picks the one used by calls that name no index. AddSession has to come before Logon, which
 * connects directly or through the dialog and then stores the schema. Lookup data sets come from a
 * cache found through the session, and RemoveSession clears it before deleting the session. Each
 * constructor publishes its object in a global pointer that the destructor clears.
 */
#include "app/DataModules.h"

#include "components/LogonDialog.h"
#include "components/ProgramImages.h"
#include "components/ControlBuilders.h"
#include "foundation/LookupDataSets.h"
#include "foundation/SqlHelpers.h"
#include "foundation/Values.h"
#include "foundation/Versions.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/Fields.h"
#include "platform/ui/ImgList.h"

#include <QApplication>
#include <QHash>

#include <algorithm>

namespace kv {

TDM *DM = nullptr;
TBaseOracleDModule *OracleDModule = nullptr;

// ---- TDM --------------------------------------------------------------------------------------

TDM::TDM(TComponent *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("DM"));
    IList = new TImageList(this, 16);
    IList->SetName(QStringLiteral("IList"));
    IList32 = new TImageList(this, 32);
    IList32->SetName(QStringLiteral("IList32"));
    FillProgramImageList(IList, 0);
    // the session strip's large buttons (reload, log on again, new, delete) first, then the named
    // pictures at their positions
    for (int i : {45, 188, 189, 187})
        IList32->AddThemeIcon(ProgramImageTheme(i));
    // The four icons added above come first, which is why this list is filled from 4 and the small
    // one from 0. Adding or dropping one of them means changing this number as well.
    FillProgramImageList(IList32, 4);
    RegisterSharedImageLists(IList, IList32);
    DM = this;
}

TDM::~TDM()
{
    // The lists belong to this module and go with it, so the shared registration is withdrawn
    // while they still exist.
    RegisterSharedImageLists(nullptr, nullptr);
    if (DM == this)
        DM = nullptr;
}

// ---- TBaseOracleDModule -----------------------------------------------------------------------

TBaseOracleDModule::TBaseOracleDModule(TComponent *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("OracleDModule"));
    OracleLogon = new TDbLogon(this);
    OracleLogon->SetName(QStringLiteral("OracleLogon"));
    OracleLogon->Options = ldAuto | ldDatabase | ldDatabaseList | ldLogonHistory;
    OracleLogon->AliasDropDownCount = 20;
    OracleLogon->HistoryRegSection = QStringLiteral("Quillmar\\OracleLogon");
    OracleLogon->HistorySize = 30;
    OracleDModule = this;
}

TBaseOracleDModule::~TBaseOracleDModule()
{
    // The sessions are deleted while the global pointer is still set, so code that runs during
    // their shutdown can still reach the module.
    for (auto &[index, entry] : m_sessions)
        delete entry.Session;
    m_sessions.clear();
    if (OracleDModule == this)
        OracleDModule = nullptr;
}

TDbSession *TBaseOracleDModule::GetSessionByIndex(int index) const
{
    auto it = m_sessions.find(index);
    return it == m_sessions.end() ? nullptr : it->second.Session;
}

TDbSession *TBaseOracleDModule::GetSession() const { return GetSessionByIndex(m_current); }

QList<int> TBaseOracleDModule::SessionIndexes() const
{
    QList<int> r;
    for (const auto &e : m_sessions)
        r << e.first;
    return r;
}

int TBaseOracleDModule::AddSession(const QString &schema)
{
    // One more than the highest index in use, so gaps are not filled: with 0 and 2 present the
    // next is 3. The index of a removed last session is given out again. The new session becomes
    // current but is not logged on yet.
    const int index = m_sessions.empty() ? 0 : m_sessions.rbegin()->first + 1;
    TListSession entry;
    entry.Session = new TDbSession(this);
    entry.Schema = schema;
    m_sessions[index] = entry;
    m_current = index;
    return index;
}

void TBaseOracleDModule::RemoveSession(int index)
{
    // Must come first: it finds the cache through the session, which is gone after the delete
    // below.
    FreeLookupDataSets(index);
    auto it = m_sessions.find(index);
    if (it != m_sessions.end()) {
        delete it->second.Session;
        m_sessions.erase(it);
    }
    // The lowest remaining index becomes current, whichever session was removed: from 0, 1 and 2,
    // removing 1 leaves 0 current. With none left it is 0, the index AddSession gives next.
    m_current = m_sessions.empty() ? 0 : m_sessions.begin()->first;
}

void TBaseOracleDModule::Commit()
{
    if (TDbSession *s = GetSession())
        s->Commit();
}

void TBaseOracleDModule::Rollback()
{
    if (TDbSession *s = GetSession())
        s->Rollback();
}

bool TBaseOracleDModule::CheckSession()
{
    if (GetSession())
        return true;
    Application()->MessageBox(QStringLiteral("Необходимо создать сессию"), Application()->Title(), MB_ICONERROR);
    return false;
}

bool TBaseOracleDModule::Logon(const QString &database, const QString &user, const QString &password)
{
    if (!CheckSession())
        return false;
    TDbSession *s = GetSession();
    // A connected session is left as it is: the arguments are ignored, and neither the schema nor
    // the last error changes.
    if (s->Connected())
        return true;
    LastLogonError.clear();
    s->SetLogonDatabase(database);
    s->SetLogonUsername(user);
    s->SetLogonPassword(password);
    TMVersions versions;
    if (versions.Load()) {
        LogonCopyrightString = QStringLiteral("%1 - Build: %2").arg(versions.ProductName, versions.FileVersion);
        LogonBuildString = versions.GetVersionText();
        if (DesignMode)
            LogonBuildString = QStringLiteral("%1 (РАЗРАБОТКА)").arg(LogonBuildString);
        CurrentBuild = versions.FileVersion;
    }
    OracleLogon->Session = s;
    // a password the user asked to keep stands in for a missing one (the restart after an update)
    if (!s->HasLogonPassword() && !user.isEmpty() && !database.isEmpty())
        s->SetLogonPassword(Keyring::Read(LogonKeyringKey(user, database)));
    // Only with database, user and password all present is a direct connection tried; if one is
    // missing, the dialog opens at once. A cancelled dialog ends with false in both cases.
    if (!s->LogonDatabase().isEmpty() && !s->LogonUsername().isEmpty() && s->HasLogonPassword()) {
        try {
            s->LogOn();
        } catch (const std::exception &e) {
            LastLogonError = QString::fromUtf8(e.what());
            // a direct connection that fails falls back to the dialog, which shows the error
            if (!OracleLogon->Execute())
                return false;
        }
    } else if (!OracleLogon->Execute())
        return false;
    // Upper case is set only after the connection was made, and before SetSchemaFromUser, so the
    // stored schema gets the upper-case name too.
    s->SetLogonUsername(s->LogonUsername().toUpper());
    SetSchemaFromUser();
    return s->Connected();
}

// The password is cleared so that the dialog has to ask for it, and the kept secret is put back if
// the user cancels. After a successful dialog the schema follows the new user name.
bool TBaseOracleDModule::Relogon()
{
    TDbSession *s = GetSession();
    if (!s)
        return false;
    const TLogonSecret kept = s->LogonSecret();
    s->SetLogonPassword(QString());
    OracleLogon->Session = s;
    if (OracleLogon->Execute()) {
        SetSchema(QString());
        s->SetLogonUsername(s->LogonUsername().toUpper());
        SetSchema(s->LogonUsername());
        return s->Connected();
    }
    s->SetLogonSecret(kept);
    return false;
}

QString TBaseOracleDModule::GetSchemaByIndex(int index) const
{
    auto it = m_sessions.find(index);
    return it == m_sessions.end() ? QString() : it->second.Schema;
}

QString TBaseOracleDModule::GetSchema() const { return GetSchemaByIndex(m_current); }

// The index operator would create an entry for an index not in the map, so callers make sure that
// a session exists first, as Logon, Relogon and SetSchemaFromUser do.
void TBaseOracleDModule::SetSchema(const QString &schema) { m_sessions[m_current].Schema = schema; }

void TBaseOracleDModule::SetSchemaFromUser()
{
    if (TDbSession *s = GetSession())
        SetSchema(s->LogonUsername());
}

void TBaseOracleDModule::SetSchemaUserID(int id)
{
    auto it = m_sessions.find(m_current);
    if (it != m_sessions.end())
        it->second.SchemaUserID = id;
}

int TBaseOracleDModule::GetSchemaUserID() const
{
    auto it = m_sessions.find(m_current);
    return it == m_sessions.end() ? 0 : it->second.SchemaUserID;
}

QString TBaseOracleDModule::GetConnectionName() const
{
    TDbSession *s = GetSession();
    if (!s)
        return QStringLiteral("@");
    // The form of arg with several values replaces all marks in one pass, so a user name that
    // itself contains %2 stays intact.
    return QStringLiteral("%1%2%3").arg(s->LogonUsername(), QStringLiteral("@"), s->LogonDatabase());
}

TDateTime TBaseOracleDModule::GetSysDate()
{
    TDbSession *s = GetSession();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    return QDateTimeToDateTime(s->ServerTime());
}

// Gives the first column of the first row. No row at all gives 0, not a null value, so a caller
// cannot tell an empty result from a stored 0.
QVariant TBaseOracleDModule::SelectValue(const QString &sql)
{
    TDbQuery q(GetSession(), sql);
    q.Execute();
    if (q.Eof())
        return QVariant(0);
    return q.Field(0);
}

// Posts the data sets that are being edited or inserted into and leaves the others alone. Nothing
// is committed here; that takes a separate Commit.
void TBaseOracleDModule::PostAll()
{
    TDbSession *s = GetSession();
    if (!s || !s->Connected())
        return;
    for (QObject *o : s->DataSets())
        if (auto *ds = qobject_cast<TDataSet *>(o))
            if (ds->State() == dsEdit || ds->State() == dsInsert)
                ds->Post();
}

// The new session is owned by the module but not entered in m_sessions, so it has no index and
// does not become current. The given user counts only together with a password; otherwise the
// log-on of the current session is copied. A given database is set after the copy, which would
// overwrite it the other way round.
TDbSession *TBaseOracleDModule::OpenSession(const QString &user, const QString &password, bool connect,
                                            const QString &database)
{
    TDbSession *current = GetSession();
    auto *s = new TDbSession(this);
    if (!user.isEmpty() && !password.isEmpty()) {
        s->SetLogonUsername(user);
        s->SetLogonPassword(password);
        s->SetLogonDatabase(!database.isEmpty() ? database : current ? current->LogonDatabase() : QString());
    } else if (current) {
        // the user's own log-on: its password stays released for his server and user
        s->CopyLogonFrom(*current);
        if (!database.isEmpty())
            s->SetLogonDatabase(database);
    } else {
        s->SetLogonDatabase(database);
    }
    try {
        // A failed connection deletes the new session and passes the error on, so the caller gets
        // either a usable pointer or an exception.
        s->SetConnected(connect);
    } catch (...) {
        delete s;
        throw;
    }
    return s;
}

TLookupDataSetCache *TBaseOracleDModule::CacheOf(TDbSession *session) const
{
    return TLookupDataSetCache::Of(session ? session : GetSession());
}

TConsDataSet *TBaseOracleDModule::GetConsDataSet(int group, const QString &alias, TDbSession *session, int order)
{
    return CacheOf(session)->GetConsDataSet(group, alias, order);
}

TDicsDataSet *TBaseOracleDModule::GetDicsDataSet(int dic, const QString &alias, TDbSession *session, int order)
{
    return CacheOf(session)->GetDicsDataSet(dic, alias, order);
}

void TBaseOracleDModule::RefreshLookupDataSets(int sessionIndex)
{
    if (TDbSession *s = GetSessionByIndex(sessionIndex))
        CacheOf(s)->Refresh();
}

void TBaseOracleDModule::FreeLookupDataSets(int sessionIndex)
{
    if (TDbSession *s = GetSessionByIndex(sessionIndex))
        CacheOf(s)->Clear();
}

QString TBaseOracleDModule::FindConsIDs(const QString &name, int group)
{
    return FindIDsByName(name, GetConsDataSet(group, QStringLiteral("NAME"), nullptr, 2));
}

QString TBaseOracleDModule::FindDicsIDs(const QString &name, int dic)
{
    return FindIDsByName(name, GetDicsDataSet(dic, QStringLiteral("NAME"), nullptr, 2));
}

// Collects the IDs of all rows whose NAME equals the text exactly, letter case included, as SQL
// literals joined by commas. Two integer matches give 5,12. No match gives an empty string, which
// the caller has to handle before putting it between the brackets of an IN list.
QString TBaseOracleDModule::FindIDsByName(const QString &name, TDbDataSet *dataSet)
{
    dataSet->Open();
    TField *id = dataSet->FieldByName(QStringLiteral("ID"));
    TField *nm = dataSet->FieldByName(QStringLiteral("NAME"));
    QString result;
    // The data set comes from the cache and may still stand at its end after an earlier search, so
    // the walk starts by going back to the first row.
    dataSet->First();
    while (!dataSet->Eof()) {
        if (nm->AsString() == name) {
            QString text;
            switch (id->DataType()) {
            case ftString:
            case ftWideString:
            case ftCurrency:
                text = SQLQuote(id->AsString());
                break;
            case ftFloat:
                // A decimal comma would read as a separator in the joined list: 1,5 has to become
                // 1.5 to remain one value.
                text = id->AsString().replace(QLatin1Char(','), QLatin1Char('.'));
                break;
            case ftDate:
            case ftDateTime:
                text = SQLDateLiteral(id->AsDateTime());
                break;
            default:
                // integers as numbers; anything else only as a quoted literal, never raw SQL
                text = IsSqlLiteral(id->AsString()) ? id->AsString() : SQLQuote(id->AsString());
            }
            result = JoinWithSeparator(result, text, QStringLiteral(","));
        }
        dataSet->Next();
    }
    return result;
}

} // namespace kv
