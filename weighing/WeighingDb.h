#pragma once
// The weighings in the company database, on SQLite (tables in the main file, the recording logic in
// C++) or PostgreSQL (schema wgtdoc with the view, the enumeration view and the function
// wgtdoc.set_weighbox). Typed text (truck numbers, makes) reaches SQL only as bound values.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace kv {
class TDbSession;
}

namespace wgt {

// One row of the weighing list.
struct TWeighingRow {
    qint64 Id = 0;
    int Site = 0;
    int NumDoc = 0;
    QString StrId;
    QString Truck, Make;  // attr_35, attr_36
    double Gross = 0;     // attr_48 (0 when not weighed)
    double Tare = 0;      // attr_50
    QDateTime GrossAt;    // attr_83
    QDateTime TareAt;     // attr_84
    bool Closed = false;  // taken into a further document
    QDate DateDoc;
    bool HasGross() const { return GrossAt.isValid(); }
    bool HasTare() const { return TareAt.isValid(); }
};

// The open weighing of a truck (missing its gross or its tare).
struct TOpenWeighing {
    bool Found = false;
    qint64 Id = 0;
    int Site = 0;
    QDateTime GrossAt, TareAt;
};

enum TWeighingKind { wkGross = 1, wkTare = 2, wkEdit = 3, wkDelete = 4 };

class TWeighingDb {
public:
    explicit TWeighingDb(kv::TDbSession &session);
    // The tables, views and (PostgreSQL) function; safe to run again.
    static void CreateSchema(kv::TDbSession &session);
    // Truck makes of the enumeration (dictionary 8) valid on the given day; for demo data and tests.
    static void AddTruckMake(kv::TDbSession &session, const QString &name, const QDate &from, const QDate &to = QDate());

    // Every weighing not deleted with a gross or tare date in the period, and every open one.
    std::vector<TWeighingRow> List(const QDate &from, const QDate &to);
    QString ListSql() const;
    QStringList OpenTruckNumbers(int days, const QDate &today = QDate::currentDate());
    QString OpenTruckMake(const QString &number, int days, const QDate &today = QDate::currentDate());
    TOpenWeighing FindOpen(const QString &number, int days, const QDate &today = QDate::currentDate());
    QStringList TruckMakes(const QDate &today = QDate::currentDate());
    // Records a gross (1) or tare (2), edits the truck data (3) or deletes (4); returns the key text
    // of the document. Site and id are null for a new document; weight is null for kinds 3 and 4.
    QString SaveWeighing(int kind, const QVariant &site, const QVariant &id, const QVariant &weight, const QString &truck,
                         const QString &make, int docType, const QDateTime &when, const QString &version);

private:
    bool IsPg() const;
    QString T(const char *name) const; // object name with its schema
    QString DateOf(const QString &expr) const;
    QString DateParam(const QString &name) const;
    QString SaveSqlite(int kind, const QVariant &site, const QVariant &id, const QVariant &weight, const QString &truck,
                       const QString &make, int docType, const QDateTime &when, const QString &version);
    kv::TDbSession &m_s;
};

} // namespace wgt
