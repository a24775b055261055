#pragma once
// Tdm: everything the weighing program stores or reads: the settings (read from the settings
// database), the session to the weighing database, the weighing list of the chosen period, the
// exchange log and the run-time switches shared with the polling thread.
#include "weighing/ExchangeLog.h"
#include "weighing/Protocols.h"
#include "weighing/Settings.h"
#include "weighing/WeighingDb.h"

#include <QAbstractTableModel>
#include <QDate>
#include <atomic>
#include <memory>
#include <vector>

namespace kv {
class TDbSession;
}

namespace wgt {

class Tdm {
public:
    explicit Tdm(const QString &settingsPath = QString(), const QString &logPath = QString());
    ~Tdm();

    // ---- settings ----------------------------------------------------------------------------------
    TSettingsDb SettingsDb;
    TScaleSettings Settings;
    QString Version;
    QString LoadSettings(); // empty on success, else the error text
    TProtocolSettings Protocol() const;

    // ---- weighing database ---------------------------------------------------------------------------
    kv::TDbSession &Session() { return *m_session; }
    TWeighingDb &Db() { return *m_db; }
    // Logs on with the given values; the weighing objects are created when missing.
    void LogOn(const QString &user, const QString &password, const QString &database);
    bool Connected() const;

    // ---- the weighing list ---------------------------------------------------------------------------
    int PeriodChoice = 0; // 0 today, 1 last 3 days, 2 last week, 3 chosen dates
    QDate PeriodFrom = QDate::currentDate(), PeriodTo = QDate::currentDate();
    // Sets the period of the choice (3 keeps the chosen dates) and returns the status text.
    QString OpenWeighings(const QDate &today = QDate::currentDate());
    void ReadList(); // reads the rows of the period (errors escape)
    std::vector<TWeighingRow> Rows;
    static QString DateToText(const QDate &d);

    // ---- recording -----------------------------------------------------------------------------------
    int ReweighMode = 0; // 0 new weighing, 1 re-weigh gross, 2 re-weigh tare
    // Kinds 1 gross, 2 tare, 3 truck data, 4 deletion; site and id null for a new document.
    // In axle mode a weight of 0 records nothing and returns an empty text.
    QString SaveWeighing(int kind, const QVariant &site, const QVariant &id, double weight, const QString &truck,
                         const QString &make);
    QStringList LoadTruckMakes();

    // ---- shared with the transducer threads ----------------------------------------------------------
    TExchangeLog Log;
    TSharedResults Results;
    std::atomic<bool> ZeroRequested{false};
    std::atomic<bool> TestSwitch{false};
    bool ConnectChanged = false;

private:
    std::unique_ptr<kv::TDbSession> m_session;
    std::unique_ptr<TWeighingDb> m_db;
};

// The rows of the weighing list for the grid: the seven columns and the colours of closed and
// unfinished weighings.
class TWeighingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TWeighingModel(Tdm &dm, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void Reload(); // after Tdm::ReadList
    static QString FieldOf(int column); // num_doc, attr_35, ...
    static int WidthOf(int column);

private:
    Tdm &m_dm;
};

QString WeightNumberText(double w, int decimals); // fixed point; 3 decimals when none are set

} // namespace wgt
