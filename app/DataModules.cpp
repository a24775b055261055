#include "app/DataModules.h"

#include "components/LogonDialog.h"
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
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace kv {

TDM *DM = nullptr;
TBaseOracleDModule *OracleDModule = nullptr;

// ---- TDM --------------------------------------------------------------------------------------

// The last position any window, command or object type names.
constexpr int LastImagePosition = 425;

// Theme pictures (the desktop's theme, Tango as the fallback) at the positions the program's
// windows, commands, field types and task object types name, chosen by meaning (names Tango ships,
// so that they show without a desktop session). Where two callers name one position for different
// things the first meaning keeps it. Positions nobody names get a drawn stand-in so that every index
// up to the last named one holds a picture.
static QString ThemeNameAt(int index)
{
    static const QHash<int, QString> names = {
        {0, QStringLiteral("view-refresh")},           {1, QStringLiteral("process-stop")},
        {2, QStringLiteral("list-add")},               {3, QStringLiteral("go-up")},
        {4, QStringLiteral("go-down")},                {5, QStringLiteral("go-bottom")},
        {6, QStringLiteral("go-top")},                 {7, QStringLiteral("preferences-system")},
        {9, QStringLiteral("system-users")},           {10, QStringLiteral("edit-delete")},
        {11, QStringLiteral("document-properties")},   {12, QStringLiteral("list-add")},
        {13, QStringLiteral("document-print-preview")}, {14, QStringLiteral("folder-open")},
        {15, QStringLiteral("document-save")},         {16, QStringLiteral("list-add")},
        {18, QStringLiteral("document-save")},         {19, QStringLiteral("folder")},
        {20, QStringLiteral("folder-open")},           {21, QStringLiteral("list-remove")},
        {28, QStringLiteral("edit-select-all")},       {29, QStringLiteral("edit-clear")},
        {30, QStringLiteral("x-office-document-template")}, {31, QStringLiteral("x-office-document")},
        {32, QStringLiteral("view-refresh")},          {34, QStringLiteral("image-x-generic")},
        {41, QStringLiteral("x-office-spreadsheet")},  {42, QStringLiteral("edit-find")},
        {44, QStringLiteral("help-browser")},          {45, QStringLiteral("view-refresh")},
        {48, QStringLiteral("format-indent-more")},    {49, QStringLiteral("package-x-generic")},
        {50, QStringLiteral("edit-undo")},             {51, QStringLiteral("x-office-calendar")},
        {53, QStringLiteral("edit-find")},             {54, QStringLiteral("go-next")},
        {55, QStringLiteral("folder-open")},           {56, QStringLiteral("list-add")},
        {57, QStringLiteral("edit-copy")},             {59, QStringLiteral("x-office-spreadsheet")},
        {62, QStringLiteral("dialog-information")},    {63, QStringLiteral("edit-find")},
        {64, QStringLiteral("go-next")},               {65, QStringLiteral("go-previous")},
        {66, QStringLiteral("edit-find-replace")},     {67, QStringLiteral("format-justify-fill")},
        {69, QStringLiteral("list-add")},              {70, QStringLiteral("view-refresh")},
        {71, QStringLiteral("x-office-spreadsheet")},  {72, QStringLiteral("x-office-presentation")},
        {73, QStringLiteral("x-office-spreadsheet")},  {75, QStringLiteral("x-office-drawing")},
        {76, QStringLiteral("system-search")},         {78, QStringLiteral("go-up")},
        {79, QStringLiteral("x-office-spreadsheet")},  {80, QStringLiteral("go-down")},
        {81, QStringLiteral("x-office-presentation")}, {83, QStringLiteral("dialog-information")},
        {84, QStringLiteral("folder-visiting")},       {85, QStringLiteral("applications-accessories")},
        {87, QStringLiteral("x-office-spreadsheet-template")}, {88, QStringLiteral("document-properties")},
        {89, QStringLiteral("document-save")},         {90, QStringLiteral("media-playback-start")},
        {103, QStringLiteral("image-x-generic")},      {104, QStringLiteral("utilities-system-monitor")},
        {105, QStringLiteral("tab-new")},              {106, QStringLiteral("document-new")},
        {107, QStringLiteral("document-print")},       {108, QStringLiteral("text-x-generic")},
        {109, QStringLiteral("list-remove")},          {110, QStringLiteral("x-office-calendar")},
        {111, QStringLiteral("x-office-address-book")}, {112, QStringLiteral("preferences-desktop-theme")},
        {115, QStringLiteral("mail-send-receive")},    {116, QStringLiteral("image-x-generic")},
        {117, QStringLiteral("system-users")},         {119, QStringLiteral("edit-select-all")},
        {120, QStringLiteral("edit-clear")},           {123, QStringLiteral("edit-undo")},
        {124, QStringLiteral("view-fullscreen")},      {125, QStringLiteral("format-indent-less")},
        {128, QStringLiteral("system-software-update")}, {130, QStringLiteral("list-add")},
        {131, QStringLiteral("utilities-system-monitor")}, {132, QStringLiteral("x-office-presentation")},
        {133, QStringLiteral("media-playback-start")}, {134, QStringLiteral("emblem-important")},
        {135, QStringLiteral("list-add")},             {136, QStringLiteral("list-remove")},
        {140, QStringLiteral("format-justify-left")},  {141, QStringLiteral("edit-cut")},
        {142, QStringLiteral("edit-paste")},           {143, QStringLiteral("go-up")},
        {144, QStringLiteral("edit-copy")},            {145, QStringLiteral("edit-select-all")},
        {159, QStringLiteral("format-justify-left")},  {160, QStringLiteral("go-jump")},
        {162, QStringLiteral("window-new")},           {163, QStringLiteral("input-mouse")},
        {164, QStringLiteral("font-x-generic")},       {175, QStringLiteral("accessories-text-editor")},
        {176, QStringLiteral("preferences-system")},   {177, QStringLiteral("text-x-generic")},
        {178, QStringLiteral("text-x-generic-template")}, {179, QStringLiteral("accessories-calculator")},
        {180, QStringLiteral("x-office-drawing")},     {185, QStringLiteral("preferences-system-windows")},
        {187, QStringLiteral("network-offline")},      {188, QStringLiteral("system-log-out")},
        {189, QStringLiteral("network-server")},       {190, QStringLiteral("dialog-information")},
        {191, QStringLiteral("document-save-as")},     {193, QStringLiteral("window-new")},
        {194, QStringLiteral("document-properties")},  {197, QStringLiteral("folder-new")},
        {201, QStringLiteral("software-update-available")}, {202, QStringLiteral("package-x-generic")},
        {211, QStringLiteral("x-office-document")},    {215, QStringLiteral("accessories-text-editor")},
        {217, QStringLiteral("x-office-address-book")}, {218, QStringLiteral("edit-select-all")},
        {219, QStringLiteral("x-office-calendar")},    {220, QStringLiteral("accessories-calculator")},
        {221, QStringLiteral("preferences-desktop")},  {222, QStringLiteral("input-mouse")},
        {224, QStringLiteral("text-x-generic")},       {226, QStringLiteral("document-new")},
        {227, QStringLiteral("applications-development")}, {228, QStringLiteral("network-workgroup")},
        {230, QStringLiteral("document-open")},        {231, QStringLiteral("applications-other")},
        {232, QStringLiteral("drive-harddisk")},       {234, QStringLiteral("appointment")},
        {235, QStringLiteral("system-search")},        {236, QStringLiteral("appointment-new")},
        {237, QStringLiteral("edit-select-all")},      {238, QStringLiteral("x-office-calendar")},
        {239, QStringLiteral("edit-find")},            {240, QStringLiteral("edit-undo")},
        {241, QStringLiteral("media-playback-stop")},  {242, QStringLiteral("media-playback-start")},
        {244, QStringLiteral("emblem-readonly")},      {245, QStringLiteral("dialog-error")},
        {246, QStringLiteral("dialog-error")},         {247, QStringLiteral("emblem-symbolic-link")},
        {248, QStringLiteral("text-x-generic")},       {249, QStringLiteral("list-add")},
        {250, QStringLiteral("go-jump")},              {251, QStringLiteral("dialog-information")},
        {256, QStringLiteral("system-lock-screen")},   {257, QStringLiteral("edit-find")},
        {258, QStringLiteral("emblem-unreadable")},    {259, QStringLiteral("system-search")},
        {270, QStringLiteral("mail-forward")},         {271, QStringLiteral("image-x-generic")},
        {272, QStringLiteral("folder-drag-accept")},   {273, QStringLiteral("dialog-warning")},
        {274, QStringLiteral("dialog-information")},   {275, QStringLiteral("help-browser")},
        {276, QStringLiteral("package-x-generic")},    {277, QStringLiteral("application-certificate")},
        {278, QStringLiteral("document-open")},        {279, QStringLiteral("document-save-as")},
        {280, QStringLiteral("x-office-spreadsheet")}, {281, QStringLiteral("tab-new")},
        {287, QStringLiteral("folder-saved-search")},  {288, QStringLiteral("internet-web-browser")},
        {425, QStringLiteral("x-office-calendar")},
    };
    return names.value(index);
}

// The positions the program names: a theme picture, or one of the two check-box pictures.
const QList<int> &NamedImagePositions()
{
    static const QList<int> positions = [] {
        QList<int> p{26, 27};
        for (int i = 0; i <= LastImagePosition; ++i)
            if (!ThemeNameAt(i).isEmpty())
                p << i;
        std::sort(p.begin(), p.end());
        return p;
    }();
    return positions;
}

// Check boxes as the style draws them (no theme names them).
static QPixmap CheckBoxPicture(int size, bool checked)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    QStyleOptionButton option;
    const int box = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    option.rect = QRect((size - box) / 2, (size - box) / 2, box, box);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return pm;
}

static void FillImageList(TCustomImageList *list, int first)
{
    const int size = list->Width();
    for (int i = first; i <= LastImagePosition; ++i) {
        if (i == 26 || i == 27) {
            list->Add(CheckBoxPicture(size, i == 27));
            continue;
        }
        list->AddThemeIcon(ThemeNameAt(i), QString::number(i % 10));
    }
}

TDM::TDM(TComponent *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("DM"));
    IList = new TImageList(this, 16);
    IList->SetName(QStringLiteral("IList"));
    IList32 = new TImageList(this, 32);
    IList32->SetName(QStringLiteral("IList32"));
    FillImageList(IList, 0);
    // the session strip's large buttons (reload, log on again, new, delete) first, then the named
    // pictures at their positions
    for (int i : {45, 188, 189, 187})
        IList32->AddThemeIcon(ThemeNameAt(i));
    FillImageList(IList32, 4);
    RegisterSharedImageLists(IList, IList32);
    DM = this;
}

TDM::~TDM()
{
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
    FreeLookupDataSets(index);
    auto it = m_sessions.find(index);
    if (it != m_sessions.end()) {
        delete it->second.Session;
        m_sessions.erase(it);
    }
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
    if (s->LogonPassword().isEmpty() && !user.isEmpty() && !database.isEmpty())
        s->SetLogonPassword(Keyring::Read(LogonKeyringKey(user, database)));
    if (!s->LogonDatabase().isEmpty() && !s->LogonUsername().isEmpty() && !s->LogonPassword().isEmpty()) {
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
    s->SetLogonUsername(s->LogonUsername().toUpper());
    SetSchemaFromUser();
    return s->Connected();
}

bool TBaseOracleDModule::Relogon()
{
    TDbSession *s = GetSession();
    if (!s)
        return false;
    const QString kept = s->LogonPassword();
    s->SetLogonPassword(QString());
    OracleLogon->Session = s;
    if (OracleLogon->Execute()) {
        SetSchema(QString());
        s->SetLogonUsername(s->LogonUsername().toUpper());
        SetSchema(s->LogonUsername());
        return s->Connected();
    }
    s->SetLogonPassword(kept);
    return false;
}

QString TBaseOracleDModule::GetSchemaByIndex(int index) const
{
    auto it = m_sessions.find(index);
    return it == m_sessions.end() ? QString() : it->second.Schema;
}

QString TBaseOracleDModule::GetSchema() const { return GetSchemaByIndex(m_current); }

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
    return QStringLiteral("%1%2%3").arg(s->LogonUsername(), QStringLiteral("@"), s->LogonDatabase());
}

TDateTime TBaseOracleDModule::GetSysDate()
{
    TDbSession *s = GetSession();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    return QDateTimeToDateTime(s->ServerTime());
}

QVariant TBaseOracleDModule::SelectValue(const QString &sql)
{
    TDbQuery q(GetSession(), sql);
    q.Execute();
    if (q.Eof())
        return QVariant(0);
    return q.Field(0);
}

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

TDbSession *TBaseOracleDModule::OpenSession(const QString &user, const QString &password, bool connect,
                                            const QString &database)
{
    TDbSession *current = GetSession();
    auto *s = new TDbSession(this);
    if (!user.isEmpty() && !password.isEmpty()) {
        s->SetLogonUsername(user);
        s->SetLogonPassword(password);
    } else if (current) {
        s->SetLogonUsername(current->LogonUsername());
        s->SetLogonPassword(current->LogonPassword());
    }
    s->SetLogonDatabase(!database.isEmpty() ? database : current ? current->LogonDatabase() : QString());
    try {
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

QString TBaseOracleDModule::FindIDsByName(const QString &name, TDbDataSet *dataSet)
{
    dataSet->Open();
    TField *id = dataSet->FieldByName(QStringLiteral("ID"));
    TField *nm = dataSet->FieldByName(QStringLiteral("NAME"));
    QString result;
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
