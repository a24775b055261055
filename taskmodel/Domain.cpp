/*
 * Reads and writes a domain's options as text, runs the statement that gives its caption, passes
 * on version check results and fires the periodic backup. LoadFromTreeTask stores the row, parses
 * its text through LoadFromText and then sets the caption. The backup settings are keyed by the
 * row's id and name, so TDomainExport::Load belongs after the row is set. Reading the text also
 * sorts out stored passwords: those that do not fit the place they stand in are removed with a
 * warning.
 */
#include "taskmodel/Domain.h"

#include "foundation/OracleQuery.h"
#include "foundation/PasswordSeal.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/TextScanner.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Task.h"
#include "taskmodel/VersionCheck.h"

namespace kv {

namespace {
const QString kDomainProps = QStringLiteral(
    "Version;DateTime;APPVersion;CaptionSQLText;InfoOptions;ExpOptions;LoadingOptions;ScriptsOptions;UpdateOptions;"
    "SendingOptions");
// Starts with a semicolon so that it can be appended to kDomainProps as it is.
const QString kStampProps = QStringLiteral(";IP;Host;DBUser;OSUser");
} // namespace

QString VersionCaption(const QString &version) { return QStringLiteral("[Версия: %1]").arg(version); }

// ---------------------------------------------------------------- backup schedule

TDomainExport::TDomainExport(TDomain *domain) : SaveType(DefaultSaveType()), Domain(domain) {}

// The export is a member of the domain and is destroyed before the QObject base deletes its
// children, so a running timer ends here. The guarded pointer is null when there is none.
TDomainExport::~TDomainExport() { delete m_timer.data(); }

void TDomainExport::Load()
{
    TDbSession *session = Domain->HostSession();
    const QString db = session ? session->LogonDatabase().toUpper() : QString();
    // Database DB1 and a row with tag 5 named Sales give DomainSession\DB1\[5] Sales\. Renaming
    // the domain therefore leads to a fresh set of settings, and without a session the database
    // part is empty.
    SaveKey = QStringLiteral("DomainSession\\%1\\%2\\").arg(db, Domain->GetDisplayName());
    TSave save(Domain, SaveType, SaveKey);
    Period = save.ReadInteger(QStringLiteral("PeriodEdit"), 30);
    Interval = save.ReadInteger(QStringLiteral("IntervarEdit"), 4);
    Path = save.ReadString(QStringLiteral("PathEdit"), QString());
    // The fields above are assigned directly, because the setters would write each value straight
    // back; the timer thus has to be started here.
    RestartTimer();
}

void TDomainExport::Write(const QString &ident, const QVariant &value)
{
    TSave save(Domain, SaveType, SaveKey);
    if (value.typeId() == QMetaType::Int)
        save.WriteInteger(ident, value.toInt());
    else
        save.WriteString(ident, value.toString());
}

void TDomainExport::SetPeriod(int days)
{
    if (days == Period)
        return;
    Period = days;
    Write(QStringLiteral("PeriodEdit"), days);
}

void TDomainExport::SetInterval(int hours)
{
    if (hours == Interval)
        return;
    Interval = hours;
    // A changed interval counts from now: the old timer goes together with the time it had already
    // run.
    RestartTimer();
    Write(QStringLiteral("IntervarEdit"), hours);
}

void TDomainExport::SetPath(const QString &folder)
{
    if (folder == Path)
        return;
    Path = folder;
    Write(QStringLiteral("PathEdit"), folder);
}

void TDomainExport::RestartTimer()
{
    delete m_timer.data();
    // Zero switches the periodic backup off; the previous timer is already deleted at this point.
    if (Interval == 0)
        return;
    // owned by the domain: it ends with it
    m_timer = new QTimer(Domain);
    // QTimer takes its interval as an int of milliseconds. 596 hours give 2,145,600,000 and fit;
    // 597 give 2,149,200,000, past INT_MAX (2,147,483,647), so longer intervals run at that cap,
    // just under 25 days. The test multiplies in 64 bits so that it cannot overflow itself.
    m_timer->setInterval(int(qint64(Interval) * 3600000 > INT_MAX ? INT_MAX : Interval * 3600000));
    QObject::connect(m_timer, &QTimer::timeout, Domain, [this] { DoTimer(); });
    m_timer->start();
}

void TDomainExport::DoTimer()
{
    if (OnExport)
        OnExport(Domain, true);
}

// ---------------------------------------------------------------- domain

TDomain::TDomain(TComponent *owner, TTaskHost *host)
    : TNonVisualComponent(owner), m_host(host), m_options(new TDomainOptions(this))
{
    m_export = std::make_unique<TDomainExport>(this);
}

// a running check holds a guarded pointer: its result is dropped once the domain is gone
TDomain::~TDomain() = default;

void TDomain::LoadFromText(const QString &text)
{
    TTextScanner scanner(text);
    // Text without the marker changes nothing: the options keep the values they had.
    if (!scanner.FindText(QStringLiteral("[HEADER]")))
        return;
    // Emptied before reading, so that no address of an earlier load stays in the lists.
    m_options->UpdateOptions()->URLItems()->Clear();
    m_options->SendingOptions()->URLItems()->Clear();
    TSerializer reader;
    reader.Exclude()->Add(QStringLiteral("TaskID"));
    bool passRead = false; // the backup password came with this text (not kept from before)
    struct TRead {
        QPointer<QObject> Holder;
        TPropInfo Prop;
        QString Path;
    };
    QList<TRead> holding; // the values that came with passwords
    // While the text is being read the callback only takes notes; values are changed after the
    // reader has finished. The backup password gets a flag of its own because it goes through the
    // separate checks further down.
    reader.OnValue = [&](const TReadValue &v) {
        const QString path = v.Path.join(u'.');
        if (path.compare(QLatin1String("ExpOptions.Pass"), Qt::CaseInsensitive) == 0)
            passRead = true;
        else if (TextHoldsPasswords(v.Text))
            holding.append({v.Holder, v.Prop, path});
    };
    reader.ReadObject(m_options, scanner.ValueBetween(QStringLiteral("XML["), QStringLiteral("]XML")));
    // a password only the backup's element may hold (one that only administrators could open) goes from any
    // other as the domain is read, and whoever opened it is told which element held it
    QStringList dropped;
    for (const TRead &r : std::as_const(holding)) {
        auto *pair = qobject_cast<TLogonParam *>(r.Holder.data());
        const bool isPass = pair && r.Prop.Name() == QLatin1String("Pass");
        // The holder is a guarded pointer and may be gone by now. Apart from a log-on pair's Pass,
        // only string properties can take the cleaned text back, so values of other types are
        // passed over.
        if (!r.Holder || (!isPass && r.Prop.PropType().id() != QMetaType::QString))
            continue;
        const QString text = isPass ? pair->StoredPass() : r.Prop.MetaProperty().read(r.Holder).toString();
        QStringList why;
        // A pair's password is judged by the purpose of that pair, any other string by the purpose
        // None. The reasons collected in why become the lines of the warning, each with the path
        // of its value.
        const QString kept = WithoutRefusedPasswords(text, isPass ? pair->Purpose() : TSealPurpose::None, &why);
        if (kept == text)
            continue;
        if (isPass)
            pair->SetPass(kept);
        else
            r.Prop.MetaProperty().write(r.Holder, kept);
        for (const QString &w : std::as_const(why))
            dropped << QStringLiteral("%1: %2.").arg(r.Path, w);
    }
    if (!dropped.isEmpty())
        NotifyWarning(QStringLiteral("Пароли настроек области, которые здесь не используются, удалены; при сохранении "
                                     "настроек они не записываются:\n%1\nАдминистратор вводит их заново.")
                          .arg(dropped.join(u'\n')));
    // A backup log-on written twice, or with elements it does not have, reads other than a look at the
    // text suggests: its password is not trusted, and its next save is written plain.
    QStringList odd;
    // The dot keeps the match to whole names: ExpOptions.Host counts, a longer name that merely
    // begins with ExpOptions does not.
    for (const QString &path : std::as_const(reader.Irregular))
        if (path == QLatin1String("ExpOptions") || path.startsWith(QLatin1String("ExpOptions.")))
            odd << path;
    // The next two checks concern only a password that came with this text, in a regularly written
    // element. Irregular elements skip both and are dealt with at the end, wherever the password
    // came from.
    TExpOptions *exp = m_options->ExpOptions();
    // one that names no purpose (an older version's, or an older exchange file's) is never a backup's
    if (odd.isEmpty() && passRead && exp->HoldsPurposeLess()) {
        exp->SetPass(QString());
        NotifyWarning(QStringLiteral("Пароль резервной копии области удалён: он сохранён прежней версией программы без "
                                     "привязки к серверу (или записан в файле обмена прежней версии без назначения и "
                                     "сервера).\nАдминистратор вводит его заново в дизайнере настроек области, проверив "
                                     "сервер и пользователя."));
    }
    // the password the options hold as read: a backup's for the server, database and user they name, or none
    if (odd.isEmpty() && passRead && IsOpenedPassword(exp->Pass())) {
        QString why;
        // A bound secret must name the same target as the options just read. An EConvertError
        // takes the same way out, with its message as the reason, so in both cases the password is
        // cleared and the user is told why.
        try {
            const TLogonSecret secret = exp->Secret();
            const TLogonTarget named = TLogonTarget::Of(exp->Host(), exp->User());
            if (secret.IsBound() && secret.Target() != named)
                why = QStringLiteral("он сохранён для %1, а настройки области теперь называют %2")
                          .arg(secret.Target().Text(), named.Text());
        } catch (const EConvertError &e) {
            why = e.Message();
        }
        if (!why.isEmpty()) {
            exp->SetPass(QString());
            NotifyWarning(QStringLiteral("Пароль резервной копии области не используется: %1.\nАдминистратор вводит "
                                         "его заново в дизайнере настроек области, проверив сервер и пользователя.")
                              .arg(why));
        }
    }
    if (odd.isEmpty())
        return;
    // Stands before the test for an empty password because the kept elements have to go even when
    // there is no password to clear.
    ForgetKeptElements(exp);
    if (exp->Pass().isEmpty())
        return;
    exp->SetPass(QString());
    NotifyWarning(QStringLiteral("Пароль резервной копии области не используется: настройки резервного копирования "
                                 "записаны с повторёнными или неизвестными элементами (%1).\nАдминистратор вводит "
                                 "его заново в дизайнере настроек области, проверив сервер и пользователя.")
                      .arg(odd.join(QStringLiteral(", "))));
}

QString TDomain::SaveToText(bool withStamps) const
{
    const QString props = withStamps ? kDomainProps + kStampProps : kDomainProps;
    // The payload is escaped against its closing marker; otherwise an option containing ]XML would
    // end the block early when LoadFromText cuts out the text between the markers.
    return QStringLiteral("[HEADER]\n") + QStringLiteral("XML[") + EscapeMarkedText(ObjectToText(m_options, props, 0), u"]XML") +
           QStringLiteral("]XML\n");
}

TDbSession *TDomain::HostSession() const { return m_host ? m_host->Session() : nullptr; }

void TDomain::LoadFromTreeTask(const TTreeTask &row)
{
    TDbSession *session = HostSession();
    TreeRow = row;
    LoadFromText(LoadTreeText(row, session));
    // The defaults are set before the statement runs, so they stay when it fails to execute, when
    // there is none, or when the row did not come from the database.
    Caption = QStringLiteral("Подключение");
    VersionText.clear();
    if (row.FromDatabase() && !m_options->CaptionSQLText().isEmpty())
        RunCaptionStatement(session);
}

void TDomain::RunCaptionStatement(TDbSession *session)
{
    // the default statement gives exactly the defaults set above
    if (m_options->CaptionSQLText() == TDomainOptions::DefaultCaptionSQLText())
        return;
    try {
        // output variables are the statement's same-named columns: IMAGE_INDEX is taken when the
        // statement gives one, whether or not its text names it
        TOQuery q(m_options->CaptionSQLText(), session);
        q.Query->DeclareVariable(QStringLiteral("NAME"), otString);
        q.Query->DeclareVariable(QStringLiteral("VERSION"), otString);
        q.Query->DeclareVariable(QStringLiteral("IMAGE_INDEX"), otInteger);
        q.Query->Execute();
        Caption = q.Query->GetVariable(QStringLiteral("NAME")).toString();
        VersionText = q.Query->GetVariable(QStringLiteral("VERSION")).toString();
        const QVariant image = q.Query->GetVariable(QStringLiteral("IMAGE_INDEX"));
        // A statement without an image, or with a null one, leaves the index as it was.
        if (image.isValid() && !image.isNull())
            ImageIndex = image.toInt();
    } catch (const Exception &e) {
        NotifyError(e.Message());
    }
}

QString TDomain::GetVersionText() const
{
    // The leading space belongs to the version part, so GetFullCaption can join it to the caption
    // without leaving a gap when there is no version.
    return VersionText.isEmpty() ? QString() : QStringLiteral(" ") + VersionCaption(VersionText);
}

QString TDomain::GetFullCaption() const
{
    TDbSession *s = HostSession();
    const QString conn = s ? QStringLiteral("%1@%2").arg(s->LogonUsername(), s->LogonDatabase()) : QString();
    // With version 1.2, user u1 and database DB1 this gives "Подключение [Версия: 1.2] : u1@DB1";
    // without a session the part after the colon is empty.
    return QStringLiteral("%1%2 : %3").arg(Caption, GetVersionText(), conn);
}

QString TDomain::GetDisplayName() const { return QStringLiteral("[%1] %2").arg(TreeRow.TagID).arg(TreeRow.Name); }

void TDomain::CheckVersion()
{
    // One check at a time: the flag is set before the check starts and released in SetVersionInfo,
    // so a started check has to end there, also after an error, or no further one can begin.
    if (Checking)
        return;
    Checking = true;
    StartDomainVersionCheck(this);
}

void TDomain::SetVersionInfo(const TCheckVersionInfo &info)
{
    VersionInfo = info;
    if (OnVersion)
        OnVersion(this);
    // Released only after the handler has run, so a handler that calls CheckVersion starts nothing
    // and still sees the check as running.
    Checking = false;
}

QStringList TDomain::RunConnectScripts()
{
    // Unlike the caption, which can do without a session, the scripts need the host itself, so its
    // absence is an error for the caller.
    if (!m_host)
        throw Exception(QStringLiteral("Домен \"%1\" без сессии: скрипты подключения не выполнены").arg(GetName()));
    return m_options->ScriptsOptions()->RunConnectScripts(*m_host);
}

} // namespace kv
