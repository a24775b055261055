#pragma once
// Lookup data sets over the code tables kv.dics and kv.cons (and a generic one for free SQL), the
// base data set of task data sets with its lookup descriptions, and the per-session cache of
// shared lookup data sets that the data module holds.
#include "foundation/Host.h"
#include "platform/db/DbDataSet.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <vector>

namespace kv {

class TBaseLookupDataSet : public TDbDataSet {
    Q_OBJECT
public:
    // The alias names the name column and the field that shows it: a plain identifier, anything
    // else is refused (it is written into the SQL text).
    TBaseLookupDataSet(TComponent *owner, TDbSession *session, const QString &alias, int number);

    const QString &Template() const { return m_template; }
    int Number() const { return m_number; }
    const QString &Alias() const { return m_alias; }
    const QString &SQLText() const { return m_sqlText; }
    // 0 "1", 1 "1 desc ", 2 "2", any other "2 desc"; the SQL becomes the filled template.
    void SetOrder(int orderCode);
    static QString OrderText(int orderCode);

protected:
    void DoAfterOpen() override;
    QString m_template;

private:
    int m_number;
    QString m_alias;
    QString m_sqlText;
};

class TDicsDataSet : public TBaseLookupDataSet {
    Q_OBJECT
public:
    TDicsDataSet(TComponent *owner, TDbSession *session, int orderCode, const QString &alias, int number);
};

class TConsDataSet : public TBaseLookupDataSet {
    Q_OBJECT
public:
    TConsDataSet(TComponent *owner, TDbSession *session, int orderCode, const QString &alias, int number);
};

class TLookupDataSet : public TBaseLookupDataSet {
    Q_OBJECT
public:
    TLookupDataSet(TComponent *owner, TDbSession *session, const QString &alias);
};

struct TLookupFieldInfo {
    TField *KeyField = nullptr;
    TField *LookupField = nullptr;
    int LookupKind = 0;   // 1 constants, 2 dictionaries, other: this data set itself
    int LookupNumber = 0; // group or dictionary number
};

class TBaseOracleDataSet : public TDbDataSet, public THostHolder {
    Q_OBJECT
public:
    // host: the program's host the data set speaks through; none given: its owner's.
    explicit TBaseOracleDataSet(TComponent *owner = nullptr, THost *host = nullptr);
    THost *Host() const override { return m_host; }

    void AddLookupInfo(TField *keyField, TField *lookupField, int number, int kind);
    int IndexOfLookupInfo(const TField *field, bool byLookupField) const;
    TLookupFieldInfo GetLookupInfo(const TField *field, bool byLookupField) const;
    TLookupFieldInfo GetLookupInfo(const QString &fieldName, bool byLookupField) const;
    TField *GetKeyField(TField *lookupField) const;
    TField *GetKeyField(const QString &lookupFieldName) const;
    TField *GetLookupField(TField *keyField) const;
    TField *GetLookupField(const QString &keyFieldName) const;
    QString GetLookupExpression(const QString &fieldName) const;
    void DefineField(TField *field, const QString &fieldName, const QString &label);
    void SetupLookupField(TField *keyField, TField *lookupField, TDbSession *session, int orderCode, int kind, int number);
    static void SetLookupSource(TField *keyField, TField *lookupField, TDataSet *lookupDataSet);
    const std::vector<TLookupFieldInfo> &LookupInfos() const { return m_lookups; }
    // Whether the user of the host's session may modify tasks (false without a host).
    bool CanModifyUsers(bool force = false) const;

protected:
    // The host's box and task message.
    int TaskMessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                       int defaultButton = mrNone) const;
    int ShowTaskMessage(QObject *sender, int objectId, const QString &text, int kind, const QString &details) const;

private:
    std::vector<TLookupFieldInfo> m_lookups;
    THost *m_host;
};

// Component name of a field built in code: the field name when it is a Latin identifier, else a
// transliteration with every other character made "_".

// The shared lookup data sets of one session: one per (table, field name, group or number) and
// order code, created on first use, bound to that session and owned by the cache. The cache hangs
// on its session and goes with it, so a list opened for one session never serves another.
class TLookupDataSetCache : public TNonVisualComponent {
    Q_OBJECT
public:
    // The cache of the session, made on first use.
    static TLookupDataSetCache *Of(TDbSession *session);
    TDbSession *Session() const { return m_session; }

    TConsDataSet *GetConsDataSet(int group, const QString &fieldName, int orderCode);
    TDicsDataSet *GetDicsDataSet(int number, const QString &fieldName, int orderCode);
    // Comma list of the ids of the lookup's rows whose name equals name (integers as they are,
    // floats with ".", dates as date literals); empty when none.
    QString FindConsIDs(const QString &name, int group) const;
    QString FindDicsIDs(const QString &name, int number) const;
    // Reads every open cached data set again.
    void Refresh();
    // Frees every cached data set.
    void Clear();
    int Count() const;

private:
    explicit TLookupDataSetCache(TDbSession *session);
    template <class T> T *Get(const QString &table, int number, const QString &fieldName, int orderCode);
    QString FindIDs(const QString &sql, const QString &name, int number) const;
    TDbSession *m_session;
    QHash<QString, QHash<int, QPointer<TBaseLookupDataSet>>> m_sets;
};

} // namespace kv
