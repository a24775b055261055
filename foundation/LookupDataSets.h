#pragma once
// Lookup data sets over the code tables kv.dics and kv.cons (and a generic one for free SQL), the
// base data set of task data sets with its lookup descriptions, and the per-session cache of
// shared lookup data sets that the data module holds.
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

class TBaseOracleDataSet : public TDbDataSet {
    Q_OBJECT
public:
    explicit TBaseOracleDataSet(TComponent *owner = nullptr);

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

private:
    std::vector<TLookupFieldInfo> m_lookups;
};

// Component name of a field built in code: the field name when it is a Latin identifier, else a
// transliteration with every other character made "_".

// The shared lookup data sets of one data module: one per (table, field name, group or number,
// session index) and order code, created on first use and owned by the cache's owner.
class TLookupDataSetCache {
public:
    // owner: the data module; sessionIndex: index of the data module's current session.
    explicit TLookupDataSetCache(TComponent *owner, std::function<int()> sessionIndex = {});
    ~TLookupDataSetCache();
    TLookupDataSetCache(const TLookupDataSetCache &) = delete;
    TLookupDataSetCache &operator=(const TLookupDataSetCache &) = delete;

    TConsDataSet *GetConsDataSet(int group, const QString &fieldName, TDbSession *session, int orderCode);
    TDicsDataSet *GetDicsDataSet(int number, const QString &fieldName, TDbSession *session, int orderCode);
    // Comma list of the ids of the lookup's rows whose name equals name (integers as they are,
    // floats with ".", dates as date literals); empty when none.
    QString FindConsIDs(const QString &name, int group, TDbSession *session = nullptr) const;
    QString FindDicsIDs(const QString &name, int number, TDbSession *session = nullptr) const;
    // Frees every cached data set.
    void Clear();
    int Count() const;

private:
    template <class T> T *Get(const QString &table, int number, const QString &fieldName, TDbSession *session, int orderCode);
    QString FindIDs(const QString &sql, const QString &name, int number, TDbSession *session) const;
    TComponent *m_owner;
    std::function<int()> m_sessionIndex;
    QHash<QString, QHash<int, QPointer<TBaseLookupDataSet>>> m_sets;
};

// The cache of the program's data module (installed by it); null without one.
void SetLookupCacheProvider(std::function<TLookupDataSetCache *()> provider);
TLookupDataSetCache *CurrentLookupCache();

} // namespace kv
