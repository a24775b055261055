/*
 * Holds the working state of a weighing program: settings, database session, chosen period and the
 * weighings read for it, with a Qt table model on top. LogOn must succeed before anything can be
 * read or saved. OpenWeighings then fixes the period, ReadList fills Rows for it, and the model's
 * Reload tells the views. The model reads Rows directly and keeps no copy, and SaveWeighing leaves
 * Rows as they are, so a saved change shows only after another ReadList and Reload.
 */
#include "weighing/DataModule.h"

#include "platform/db/DbSession.h"

#include <QColor>

namespace wgt {

Tdm::Tdm(const QString &settingsPath, const QString &logPath)
    : SettingsDb(settingsPath), Log(logPath), m_session(std::make_unique<kv::TDbSession>())
{
}

Tdm::~Tdm() = default;

QString Tdm::LoadSettings() { return SettingsDb.Load(Settings); }

TProtocolSettings Tdm::Protocol() const
{
    TProtocolSettings p;
    p.Type = Settings.TypePribor;
    p.Address = Settings.AdressPribor;
    p.Decimals = Settings.Count0Point;
    p.UnitDivisor = Settings.UnitDivisor();
    return p;
}

void Tdm::LogOn(const QString &user, const QString &password, const QString &database)
{
    if (m_session->Connected())
        m_session->LogOff();
    // The old database object goes before the new logon and the next one is made last. If logging
    // on or creating the schema throws, m_db stays empty and Connected answers false.
    m_db.reset();
    m_session->SetLogonUsername(user);
    m_session->SetLogonPassword(password);
    m_session->SetLogonDatabase(database);
    m_session->LogOn();
    TWeighingDb::CreateSchema(*m_session);
    m_db = std::make_unique<TWeighingDb>(*m_session);
}

bool Tdm::Connected() const { return m_session->Connected() && m_db; }

QString Tdm::DateToText(const QDate &d)
{
    // Day and month get no leading zeros: 5 March 2024 becomes 5.3.2024.
    return QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString Tdm::OpenWeighings(const QDate &today)
{
    // Choices 0 to 2 work out the period from today; for other values PeriodFrom and PeriodTo must
    // have been set beforehand and are only put into the caption. The list itself isn't read here.
    switch (PeriodChoice) {
    case 0:
        PeriodFrom = PeriodTo = today;
        return QStringLiteral("Период отображения: Текущие сутки");
    case 1:
        PeriodFrom = today.addDays(-3);
        PeriodTo = today;
        return QStringLiteral("Период отображения: Последние 3 дня");
    case 2:
        PeriodFrom = today.addDays(-7);
        PeriodTo = today;
        return QStringLiteral("Период отображения: Последняя неделя");
    default:
        return QStringLiteral("Период отображения: С %1 по %2")
            .arg(PeriodFrom.toString(QStringLiteral("dd.MM.yyyy")), PeriodTo.toString(QStringLiteral("dd.MM.yyyy")));
    }
}

void Tdm::ReadList()
{
    // Cleared before the test, so that without a connection the list is empty instead of out of
    // date.
    Rows.clear();
    if (!Connected())
        return;
    Rows = m_db->List(PeriodFrom, PeriodTo);
}

QString Tdm::SaveWeighing(int kind, const QVariant &site, const QVariant &id, double weight, const QString &truck,
                          const QString &make)
{
    const bool weighs = kind == wkGross || kind == wkTare;
    // A zero gross or tare isn't saved unless TypeVesy is 0, and the empty string tells the caller
    // so. This comes before the connection test, so such a call doesn't throw even when offline.
    if (weighs && Settings.TypeVesy != 0 && weight == 0)
        return QString();
    if (!Connected())
        throw kv::Exception(QStringLiteral("Нет соединения с базой данных"));
    const bool withTruck = kind != wkDelete;
    // Kinds other than gross and tare pass a null weight, and a delete passes neither truck nor
    // make.
    return m_db->SaveWeighing(kind, site, id, weighs ? QVariant(weight) : QVariant(), withTruck ? truck.trimmed() : QString(),
                              withTruck ? make.trimmed() : QString(), 51, QDateTime::currentDateTime(), Version);
}

QStringList Tdm::LoadTruckMakes() { return Connected() ? m_db->TruckMakes() : QStringList(); }

// Zero or negative decimals mean three places: 12.5 gives 12.500, but 12.50 with decimals set to
// 2.
QString WeightNumberText(double w, int decimals) { return QString::number(w, 'f', decimals > 0 ? decimals : 3); }

// ---- list model ----------------------------------------------------------------------------------

TWeighingModel::TWeighingModel(Tdm &dm, QObject *parent) : QAbstractTableModel(parent), m_dm(dm) {}

// Rows of a table have no children, so a valid parent must answer 0.
int TWeighingModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_dm.Rows.size()); }
int TWeighingModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 7; }

QString TWeighingModel::FieldOf(int column)
{
    // The column order is shared with WidthOf, headerData and data; a new column has to be added
    // to all of them and to columnCount.
    static const char *f[] = {"num_doc", "attr_35", "attr_36", "attr_48", "attr_83", "attr_50", "attr_84"};
    return column >= 0 && column < 7 ? QString::fromLatin1(f[column]) : QString();
}

int TWeighingModel::WidthOf(int column)
{
    static const int w[] = {49, 125, 81, 75, 104, 75, 121};
    return column >= 0 && column < 7 ? w[column] : 64;
}

QVariant TWeighingModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    static const char *t[] = {"Номер", "Номер машины", "Марка машины", "Вес брутто, т", "Дата брутто", "Вес тары, т", "Дата тары"};
    return section >= 0 && section < 7 ? QString::fromUtf8(t[section]) : QVariant();
}

QVariant TWeighingModel::data(const QModelIndex &index, int role) const
{
    // Rows may have shrunk since the views last asked for the count, so an index can point past
    // the end.
    if (!index.isValid() || index.row() >= int(m_dm.Rows.size()))
        return QVariant();
    const TWeighingRow &r = m_dm.Rows[size_t(index.row())];
    const auto stamp = [](const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString(); };
    // A missing weight shows as an empty cell, not as zero.
    const auto weight = [&](double w, bool has) { return has ? WeightNumberText(w, m_dm.Settings.Count0Point) : QString(); };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return r.NumDoc;
        case 1: return r.Truck;
        case 2: return r.Make;
        case 3: return weight(r.Gross, r.HasGross());
        case 4: return stamp(r.GrossAt);
        case 5: return weight(r.Tare, r.HasTare());
        case 6: return stamp(r.TareAt);
        default: return QVariant();
        }
    case Qt::BackgroundRole:
        if (r.Closed) {
            // A closed row takes its background from the settings, and clWhite in any letter case
            // means no background of its own.
            if (m_dm.Settings.ColorClose.trimmed().compare(QLatin1String("clWhite"), Qt::CaseInsensitive) != 0)
                return ColorFromName(m_dm.Settings.ColorClose);
        } else if (r.Gross == 0 || r.Tare == 0) {
            // An open row that still lacks its gross or tare stands out in yellow, with red text
            // from the branch below.
            return QColor(Qt::yellow);
        }
        return QVariant();
    case Qt::ForegroundRole:
        if (!r.Closed && (r.Gross == 0 || r.Tare == 0))
            return QColor(Qt::red);
        return QVariant();
    default:
        return QVariant();
    }
}

void TWeighingModel::Reload()
{
    // Rows were already replaced by ReadList, which signals nothing; the reset makes the views ask
    // for counts and cells anew.
    beginResetModel();
    endResetModel();
}

} // namespace wgt
