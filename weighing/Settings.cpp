/*
 * Keeps the program's settings in a per-user SQLite file and converts colours to and from their
 * stored text. Load is the complete cycle of connecting, upgrading, reading and disconnecting, and
 * hands errors back as text; the other reading and saving methods expect an open connection.
 * TSetupVesy, TSetupServer and TSetupConnect are treated as single-row tables, which is why their
 * updates carry no where clause. Create lays down the base tables and Upgrade adds later columns
 * such as Type_Vesy, which SaveScale writes, so a new file must be upgraded before it is saved to.
 */
#include "weighing/Settings.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace wgt {

// An explicit path wins over the port number. Without one, port 3 gives /dev/ttyS2, and zero or a
// negative number falls back to /dev/ttyS0.
QString TScaleSettings::Device() const
{
    if (!PortDevice.trimmed().isEmpty())
        return PortDevice.trimmed();
    return QStringLiteral("/dev/ttyS%1").arg(NomerComPort > 0 ? NomerComPort - 1 : 0);
}

// Qt keeps connections in a process-wide registry by name; the random suffix keeps two instances
// from taking over each other's connection.
TSettingsDb::TSettingsDb(QString path)
    : m_path(path.isEmpty() ? DefaultPath() : std::move(path)),
      m_name(QStringLiteral("bolvanta_settings_") + QUuid::createUuid().toString(QUuid::Id128))
{
}

TSettingsDb::~TSettingsDb()
{
    Disconnect();
    // Qt wants no live QSqlDatabase copy or query on the connection at this point, so Db() results
    // must not be kept beyond this object's life.
    QSqlDatabase::removeDatabase(m_name);
}

QString TSettingsDb::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Bolvanta/Bolvanta.sqlite");
}

// The false argument keeps a mere lookup from opening the file; opening is left to Connect.
QSqlDatabase TSettingsDb::Db() const { return QSqlDatabase::database(m_name, false); }

bool TSettingsDb::Connected() const { return QSqlDatabase::contains(m_name) && Db().isOpen(); }

void TSettingsDb::Connect()
{
    if (Connected())
        return;
    const bool existed = QFileInfo::exists(m_path);
    // Creating the file by hand gives an error that names the path and the reason. An empty file
    // is a valid empty SQLite database, so the table check further down then fills it.
    if (!existed) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly))
            throw kv::Exception(QStringLiteral("Нельзя создать файл настроек %1: %2").arg(m_path, f.errorString()));
    }
    // the file is the user's alone
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // After a Disconnect the name is still registered, so the connection is reused instead of
    // being added a second time.
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? Db() : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(m_path);
    if (!db.open())
        throw kv::Exception(db.lastError().text());
    QSqlQuery q(db);
    // One table is enough as a test, because Create commits its whole schema in one transaction.
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'TSetupVesy'")) || !q.next())
        throw kv::Exception(QStringLiteral("%1: %2").arg(m_path, q.lastError().text()));
    if (q.value(0).toInt() == 0)
        Create();
}

// Closes the file but leaves the connection registered, so a later Connect can open it again.
void TSettingsDb::Disconnect()
{
    if (QSqlDatabase::contains(m_name))
        Db().close();
}

// Reports failure by its result alone, for statements whose failure may be ignored; Select and
// ExecBound throw instead.
bool TSettingsDb::Run(const QString &sql)
{
    QSqlQuery q(Db());
    return q.exec(sql);
}

void TSettingsDb::Create()
{
    QSqlDatabase db = Db();
    // SQLite can roll back table creation too, so a failure halfway leaves no partial schema for
    // the next Connect to mistake for a finished one.
    db.transaction();
    // Run one by one in this order, tables before their rows. The inserts name no columns, so a
    // column added to a create statement here also needs a value in its insert.
    const char *ddl[] = {
        "create table TSetupVesy (Nomer_vesy integer, Name_vesy varchar(50), max_ves double, VisibleDoc integer,"
        " ColorClose varchar(20), EdIzm integer, CountDaySeach integer, Count_0_Point integer)",
        "create table TSetupServer (LogonDatabase varchar(255), name_user varchar(60), FPassword varchar(60))",
        "create table TSetupConnect (Nomer_ComPort integer, ID_TypePribor integer, Adress_Pribor integer,"
        " Enabled_Tablo integer, Adress_Tablo integer, PortDevice varchar(255))",
        "create table TTypePribor (ID_TypePribor integer primary key, TypePribor varchar(60))",
        "create table TLogonHistory (Pos integer primary key, Entry varchar(255))",
        "insert into TSetupVesy values (1, 'Весы', 60, 0, 'clWhite', 0, 1, 2)",
        "insert into TSetupServer values ('', '', '')",
        "insert into TSetupConnect values (1, 0, 1, 0, 0, '')",
        "insert into TTypePribor values (0, 'Нет прибора (проверка)'), (1, 'Daruvevo'), (2, 'MSV (ASCII по запросу)'),"
        " (3, 'Двоичный (10 байт)'), (4, 'CAS (автопередача)'), (5, 'CAS (по запросу)'), (6, 'Посылка \"=\" (9 байт)'),"
        " (7, 'НВТ-1'), (10, 'МИДЛ'), (11, 'Посылка с \"=\" (8 байт)'), (12, 'Новый МИДЛ')",
    };
    for (const char *sql : ddl) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromUtf8(sql))) {
            const QString err = q.lastError().text();
            db.rollback();
            throw kv::Exception(err);
        }
    }
    db.commit();
}

// Runs at every Load, so each step has to be harmless when repeated.
void TSettingsDb::Upgrade()
{
    QSqlDatabase db = Db();
    {
        // The inner scope ends the select on TTypePribor before the schema changes below begin.
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select count(*) as count_ID_18 from TTypePribor where ID_TYPEPRIBOR = 18")) && q.next() &&
            q.value(0).toInt() == 0) {
            db.transaction();
            QSqlQuery ins(db);
            if (ins.exec(QStringLiteral("insert into TTypePribor(ID_TypePribor,TypePribor) values (18,'КСК - 8')")))
                db.commit();
            else
                db.rollback();
        }
    }
    // each column once; an existing column makes the alter fail and keeps its values
    const std::pair<const char *, const char *> columns[] = {
        {"alter table TSetupVesy add Type_Vesy integer", "update TSetupVesy set Type_Vesy = 0"},
        {"alter table TSetupVesy add Height_FormVoprWrite integer", "update TSetupVesy set Height_FormVoprWrite = 0"},
        {"alter table TSetupConnect add PortDevice varchar(255)", "update TSetupConnect set PortDevice = ''"},
        {"create table TLogonHistory (Pos integer primary key, Entry varchar(255))", nullptr},
    };
    // Each step has its own transaction, and the fill runs only straight after its alter
    // succeeded. On a file fresh from Create the first two steps add and zero their columns, while
    // PortDevice and TLogonHistory already exist, so those steps fail and are skipped. A null fill
    // means there is nothing to initialise.
    for (const auto &[alter, fill] : columns) {
        db.transaction();
        QSqlQuery q(db);
        if (!q.exec(QString::fromUtf8(alter)) || !db.commit()) {
            db.rollback();
            continue;
        }
        if (fill) {
            db.transaction();
            QSqlQuery u(db);
            if (u.exec(QString::fromUtf8(fill)))
                db.commit();
            else
                db.rollback();
        }
    }
    // a password left by an old installation is not kept in the clear
    Run(QStringLiteral("update TSetupServer set FPassword = '' where FPassword <> ''"));
}

// The returned query stands before its first row, so callers must call next() before reading a
// value.
static QSqlQuery Select(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw kv::Exception(q.lastError().text());
    return q;
}

// Fields are assigned only when their table yields a row; otherwise whatever the caller had in s
// stays. The stored password column is not copied.
void TSettingsDb::Read(TScaleSettings &s)
{
    QSqlQuery v = Select(Db(), QStringLiteral("select * from TSetupVesy"));
    if (v.next()) {
        s.NomerVesy = v.value(QStringLiteral("Nomer_vesy")).toInt();
        s.NameVesy = v.value(QStringLiteral("Name_vesy")).toString().trimmed();
        s.MaxVes = v.value(QStringLiteral("max_ves")).toDouble();
        s.VisibleDoc = v.value(QStringLiteral("VisibleDoc")).toInt();
        s.ColorClose = v.value(QStringLiteral("ColorClose")).toString();
        s.EdIzm = v.value(QStringLiteral("EdIzm")).toInt();
        s.CountDaySeach = v.value(QStringLiteral("CountDaySeach")).toInt();
        s.Count0Point = v.value(QStringLiteral("Count_0_Point")).toInt();
        s.TypeVesy = v.value(QStringLiteral("Type_Vesy")).toInt();
        s.HeightFormVoprWrite = v.value(QStringLiteral("Height_FormVoprWrite")).toInt();
    }
    QSqlQuery srv = Select(Db(), QStringLiteral("select * from TSetupServer"));
    if (srv.next()) {
        s.LogonDatabase = srv.value(QStringLiteral("LogonDatabase")).toString().trimmed();
        s.NameUser = srv.value(QStringLiteral("name_user")).toString().trimmed();
    }
    // The join supplies the type's display name, but yields no row when the type code is not in
    // TTypePribor. Values are then taken by position, so reordering this select list means
    // renumbering the reads: PortDevice is 6 because the two Tablo columns sit at 4 and 5.
    QSqlQuery c = Select(Db(), QStringLiteral(
        "select Nomer_ComPort, TTypePribor.TypePribor as TypePribor, TTypePribor.ID_TypePribor, Adress_Pribor, Enabled_Tablo,"
        " Adress_Tablo, PortDevice from TSetupConnect,TTypePribor where TSetupConnect.ID_TypePribor=TTypePribor.ID_TypePribor"));
    if (c.next()) {
        s.NomerComPort = c.value(0).toInt();
        s.TypePriborName = c.value(1).toString().trimmed();
        s.TypePribor = c.value(2).toInt();
        s.AdressPribor = c.value(3).toInt();
        s.PortDevice = c.value(6).toString().trimmed();
    } else {
        // a type code without its row in the type list still reaches the start-up check
        QSqlQuery raw = Select(Db(), QStringLiteral("select Nomer_ComPort, ID_TypePribor, Adress_Pribor, PortDevice from TSetupConnect"));
        if (raw.next()) {
            s.NomerComPort = raw.value(0).toInt();
            s.TypePribor = raw.value(1).toInt();
            s.TypePriborName.clear();
            s.AdressPribor = raw.value(2).toInt();
            s.PortDevice = raw.value(3).toString().trimmed();
        }
    }
}

// An empty result means success. If reading fails midway, out may already hold part of the new
// values.
QString TSettingsDb::Load(TScaleSettings &out)
{
    try {
        Connect();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    QString error;
    try {
        Upgrade();
        Read(out);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Also closes a connection the caller had opened before Load, so Connect is needed again
    // before saving.
    Disconnect();
    return error;
}

std::vector<std::pair<int, QString>> TSettingsDb::Types()
{
    std::vector<std::pair<int, QString>> out;
    QSqlQuery q = Select(Db(), QStringLiteral("select * from TTypePribor order by ID_TypePribor"));
    while (q.next())
        out.emplace_back(q.value(QStringLiteral("ID_TypePribor")).toInt(), q.value(QStringLiteral("TypePribor")).toString().trimmed());
    return out;
}

// Returns -1 when no type has this name; a failed query throws, so the two cases stay distinct.
int TSettingsDb::TypeCode(const QString &name)
{
    QSqlQuery q(Db());
    q.prepare(QStringLiteral("select ID_TypePribor from TTypePribor where TypePribor=?"));
    q.addBindValue(name.trimmed());
    if (!q.exec())
        throw kv::Exception(q.lastError().text());
    return q.next() ? q.value(0).toInt() : -1;
}

// Values are bound by position, so their order and count must match the question marks in sql. The
// statement joins whatever transaction the caller has open on db.
static void ExecBound(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw kv::Exception(q.lastError().text());
}

// Height_FormVoprWrite is not in the update, so the stored value survives a save even if s holds
// another one.
void TSettingsDb::SaveScale(const TScaleSettings &s)
{
    QSqlDatabase db = Db();
    db.transaction();
    try {
        ExecBound(db, QStringLiteral("update TSetupVesy set Nomer_Vesy=?, Name_Vesy=?, Max_ves=?, VisibleDoc=?, ColorClose=?,"
                                     " EdIzm=?, CountDaySeach=?, Count_0_Point=?, Type_Vesy=?"),
                  {s.NomerVesy, s.NameVesy.trimmed(), s.MaxVes, s.VisibleDoc, s.ColorClose, s.EdIzm, s.CountDaySeach,
                   s.Count0Point, s.TypeVesy});
    } catch (...) {
        // Without the rollback the transaction would stay open on the shared connection and the
        // next save could not start its own.
        db.rollback();
        throw;
    }
    db.commit();
}

// The type code is stored unchecked. One without a row in TTypePribor comes back through the
// second query in Read, with an empty type name.
void TSettingsDb::SaveConnect(int port, int typeCode, int address, const QString &device)
{
    QSqlDatabase db = Db();
    db.transaction();
    try {
        ExecBound(db, QStringLiteral("update TSetupConnect set Nomer_ComPort=?, ID_TypePribor=?, Adress_Pribor=?, PortDevice=?"),
                  {port, typeCode, address, device.trimmed()});
    } catch (...) {
        db.rollback();
        throw;
    }
    db.commit();
}

void TSettingsDb::SaveServer(const QString &database, const QString &user)
{
    ExecBound(Db(), QStringLiteral("update TSetupServer set LogonDatabase=?, name_user=?, FPassword=''"), {database.trimmed(), user.trimmed()});
}

// A failed query gives an empty list instead of an exception, so callers cannot tell it from an
// empty history.
QStringList TSettingsDb::History()
{
    QStringList out;
    QSqlQuery q(Db());
    if (q.exec(QStringLiteral("select Entry from TLogonHistory order by Pos")))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// Replaces the whole list. Delete and inserts share one transaction, so a failed insert brings the
// old entries back; an empty list just clears the table.
void TSettingsDb::SaveHistory(const QStringList &entries)
{
    QSqlDatabase db = Db();
    db.transaction();
    try {
        ExecBound(db, QStringLiteral("delete from TLogonHistory"), {});
        // The list index becomes Pos, which keeps the primary key unique and lets History return
        // the same order.
        for (int i = 0; i < entries.size(); ++i)
            ExecBound(db, QStringLiteral("insert into TLogonHistory (Pos, Entry) values (?, ?)"), {i, entries[i]});
    } catch (...) {
        db.rollback();
        throw;
    }
    db.commit();
}

// ---- colours -------------------------------------------------------------------------------------

namespace {
struct NamedColor {
    const char *name;
    // Blue is in the high byte and red in the low one, the reverse of the usual RGB notation:
    // 0x0000FF is red.
    unsigned bgr;
};
// The values are all different, so a name survives the trip to a colour and back. ColorToName
// returns the first match, so a second name for the same value would be lost on saving.
const NamedColor kColors[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},  {"clPurple", 0x800080}, {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},   {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clInfoBk", 0xE1FFFF},
};
// For 0xF0CAA6 this gives red 166, green 202 and blue 240. Bits above the lowest 24 are ignored.
QColor FromBgr(unsigned v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
} // namespace

// Tries the names without regard to case, then a number. Text that is neither, including an empty
// one, becomes white.
QColor ColorFromName(const QString &name)
{
    const QString n = name.trimmed();
    for (const NamedColor &c : kColors)
        if (n.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return FromBgr(c.bgr);
    bool ok = false;
    // A leading $ marks hexadecimal, anything else is read as decimal, so "$FF" and "255" both
    // give red.
    const unsigned v = n.startsWith(QLatin1Char('$')) ? n.mid(1).toUInt(&ok, 16) : n.toUInt(&ok);
    return ok ? FromBgr(v) : QColor(Qt::white);
}

// Alpha is dropped, since the stored form has no place for it.
QString ColorToName(const QColor &c)
{
    const unsigned bgr = unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
    for (const NamedColor &n : kColors)
        if (n.bgr == bgr)
            return QString::fromLatin1(n.name);
    // Eight padded hex digits behind $, a form ColorFromName reads back: red 1, green 2, blue 3
    // becomes $00030201.
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace wgt
