#pragma once
// The settings database: a SQLite file in the user's configuration folder (mode 0600) with the
// tables TSetupVesy, TSetupServer, TSetupConnect and TTypePribor. Connected only while settings are
// read or written. No password is kept in it.
#include <QColor>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace wgt {

// What the program holds of its settings.
struct TScaleSettings {
    int NomerVesy = 1;
    QString NameVesy;
    double MaxVes = 60;
    int VisibleDoc = 0;  // 0 "Нет", 1 "Отвесная"
    QString ColorClose = QStringLiteral("clWhite");
    int EdIzm = 0;       // 0 "т", 1 "кг"
    int CountDaySeach = 1;
    int Count0Point = 2;
    int TypeVesy = 0;    // 0 platform, 1 axle by axle
    int HeightFormVoprWrite = 0;
    QString LogonDatabase, NameUser;
    int NomerComPort = 1;
    QString PortDevice;  // device path; empty: the one of the port number
    int TypePribor = 0;
    QString TypePriborName;
    int AdressPribor = 1;
    double UnitDivisor() const { return EdIzm != 0 ? 1000 : 1; }
    QString Device() const;
};

class TSettingsDb {
public:
    explicit TSettingsDb(QString path = QString());
    ~TSettingsDb();
    static QString DefaultPath();
    const QString &Path() const { return m_path; }

    void Connect();    // creates a new file with its tables; errors raise kv::Exception
    void Disconnect();
    bool Connected() const;
    // Connects, runs the upgrades, reads everything and disconnects. Empty text on success,
    // otherwise the error text.
    QString Load(TScaleSettings &out);
    // The upgrades of an older file (the type 18 row, the columns Type_Vesy and Height_FormVoprWrite).
    void Upgrade();
    void Read(TScaleSettings &out);
    std::vector<std::pair<int, QString>> Types(); // ordered by code
    int TypeCode(const QString &name);            // -1 when unknown
    void SaveScale(const TScaleSettings &s);
    void SaveConnect(int port, int typeCode, int address, const QString &device);
    void SaveServer(const QString &database, const QString &user);
    // The log-on history: user and database, newest first; never a password.
    QStringList History();
    void SaveHistory(const QStringList &entries);

    // One statement by itself; true when it ran (selects are read with the query handed back).
    bool Run(const QString &sql);

private:
    QSqlDatabase Db() const;
    void Create();
    QString m_path;
    QString m_name;
};

// Colours in the class library's text form: "clWhite" and the other names, or "$00BBGGRR".
QColor ColorFromName(const QString &name);
QString ColorToName(const QColor &c);

} // namespace wgt
