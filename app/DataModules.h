#pragma once
// The two data modules the whole program shares: TDM with the image lists and the proxy and
// background-work settings, and the Oracle data module with the session table (one session per
// tab), the current session, log-on, the lookup-data-set cache and extra sessions.
#include "components/ProgramImages.h"
#include "platform/core/Variants.h"
#include "platform/ui/Forms.h"

#include <QString>
#include <map>
#include <memory>

namespace kv {

class TDbSession;
class TImageList;
class TCustomImageList;
class TConsDataSet;
class TDicsDataSet;
class TDbDataSet;
class TLookupDataSetCache;
class TDbLogon;

struct TProxyOptions {
    QString Server;
    int Port = 0;
    QString User;
    QString Password; // in clear only in memory
};

class TDM : public TDataModule {
    Q_OBJECT
public:
    explicit TDM(TComponent *owner = nullptr);
    ~TDM() override;

    TImageList *IList = nullptr;   // 16 x 16
    TImageList *IList32 = nullptr; // 32 x 32
    int ProxyType = 0;             // 1: every HTTP request goes through Proxy
    TProxyOptions Proxy;
    bool AutoCheckVersion = true;
    bool AutoSendMessage = false; // error reports are sent by themselves only when switched on
};

// The instance the program entry creates (null before and after).
extern TDM *DM;

class TBaseOracleDModule : public TDataModule {
    Q_OBJECT
public:
    struct TListSession {
        TDbSession *Session = nullptr;
        QString Schema;
        int SchemaUserID = 0;
    };

    explicit TBaseOracleDModule(TComponent *owner = nullptr);
    ~TBaseOracleDModule() override;

    TDbLogon *OracleLogon = nullptr;
    QString CurrentBuild = QStringLiteral("0.0.0.0");
    bool Updating = false;
    bool DesignMode = false;
    // Error text of the last direct connection of Logon that failed (empty when it did not fail).
    QString LastLogonError;

    // ---- session table
    TDbSession *GetSessionByIndex(int index) const;
    TDbSession *GetSession() const;
    int AddSession(const QString &schema);
    void RemoveSession(int index);
    int CurrentIndex() const { return m_current; }
    void SetCurrentIndex(int index) { m_current = index; }
    int SessionCount() const { return int(m_sessions.size()); }
    QList<int> SessionIndexes() const;
    void Commit();
    void Rollback();
    bool CheckSession();
    bool Logon(const QString &database, const QString &user, const QString &password);
    bool Relogon();
    QString GetSchemaByIndex(int index) const;
    QString GetSchema() const;
    void SetSchema(const QString &schema);
    void SetSchemaFromUser();
    void SetSchemaUserID(int id);
    int GetSchemaUserID() const;
    QString GetConnectionName() const;

    // ---- one-row helpers on the current session
    TDateTime GetSysDate();
    QVariant SelectValue(const QString &sql);
    void PostAll();
    // A session outside the table, owned by the module; the caller frees it.
    TDbSession *OpenSession(const QString &user, const QString &password, bool connect, const QString &database);

    // ---- program builds in the database (app/SelfUpdate.cpp)
    // The stored build of a file name, "0.0.0.0" when none is stored.
    QString GetServerVersion(const QString &fileName);
    // Stores the running executable; false (after a message) for build "0.0.0.0" or the build
    // already stored.
    bool PublishModule();
    // The update check of the start-up: leftovers of an earlier update go, then a stored build
    // that differs from the running one is installed (asking first when ask is set). True when
    // the updater was started and the program ends.
    bool CheckUpdate(bool ask);
    // Reads the stored build of the running program, checks it, puts it with the updater into a
    // private folder and starts the updater. False, after a message, when anything is wrong: the
    // running program goes on.
    bool InstallStoredBuild(const QString &storedBuild);

    // ---- lookup data sets: the cache of the session given (the current one when none), bound to it
    TConsDataSet *GetConsDataSet(int group, const QString &alias, TDbSession *session, int order);
    TDicsDataSet *GetDicsDataSet(int dic, const QString &alias, TDbSession *session, int order);
    void RefreshLookupDataSets(int sessionIndex);
    void FreeLookupDataSets(int sessionIndex);
    QString FindConsIDs(const QString &name, int group);
    QString FindDicsIDs(const QString &name, int dic);
    static QString FindIDsByName(const QString &name, TDbDataSet *dataSet);

private:
    TLookupDataSetCache *CacheOf(TDbSession *session) const;
    std::map<int, TListSession> m_sessions;
    int m_current = 0;
};

class TOracleDModule : public TBaseOracleDModule {
    Q_OBJECT
public:
    explicit TOracleDModule(TComponent *owner = nullptr) : TBaseOracleDModule(owner) {}
};

// The instance the program entry creates (null before and after).
extern TBaseOracleDModule *OracleDModule;

} // namespace kv
