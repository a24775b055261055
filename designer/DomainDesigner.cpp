/*
 * Builds two modal windows that edit option objects in an inspector: one for a domain, one for a
 * single task. Each constructor registers the editors and fills its caption table; OpenDomain or
 * Execute then creates the inspector, loads the options into it and runs the window. The domain
 * window works on its own TDomain and writes it to the database from CloseQuery, committing or
 * rolling back the host's session. The task window edits the task's own options in place, notes
 * each modification on them and saves nothing to a database itself.
 */
#include "designer/DomainDesigner.h"

#include "components/ControlHelpers.h"
#include "components/SpeedButton.h"
#include "foundation/Archive.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "platform/core/ErrorLog.h"
#include "inspector/ClassInspector.h"
#include "inspector/PropertyEditor.h"
#include "inspector/TaskEditorRegistry.h"
#include "inspector/TaskEditors.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskHost.h"

namespace kv {

namespace {

// Shared by the base log-on rows of both caption tables.
const QString kLogonHint = QStringLiteral("Указываются основные параметры подключения к БД при выполнении SQL скриптов");

// Builds the hint that describes the version file's XML. The extension goes into the FileUpdate
// line, so ".exe" reads "(.exe)"; withFolder adds the FileFolder element and its naming rule. Each
// branch must close the TVersionInfo element itself, since the common part leaves it open.
QString versionFileHint(const QString &updateFile, bool withFolder)
{
    QString text = QStringLiteral("Указывается наименование файла с версией.\nФайл должен содержать XML структуру:\n"
                                  "<TVersionInfo>\n  <Version>Версия обновления</Version>\n"
                                  "  <FileUpdate>Имя файла обновления (%1)</FileUpdate>\n"
                                  "  <FileComment>Имя файла описания (.rtf)</FileComment>\n")
                       .arg(updateFile);
    if (withFolder)
        text += QStringLiteral("  <FileFolder>Имя папки с новыми версиями задач *</FileFolder>\n</TVersionInfo>\n"
                               "* Файлы в папке должны иметь имя: task_#_##.version, где # - значение TAG_ID области, "
                               "## - значение TAG_ID задачи, из таблицы kv.list");
    else
        text += QStringLiteral("</TVersionInfo>");
    return text;
}

const QString kUpdateUrlHint =
    QStringLiteral("Указывается URL-адрес расположения файла с версией, например: http://www.example.com/new_version/");
const QString kSendUrlHint = QStringLiteral(
    "Указывается URL-адрес куда пересылать сообщения об ошибках, например: http://www.example.com/messages/");
// Ends without a full stop because the task table continues it with ".\n" and a further sentence.
const QString kScriptsTail =
    QStringLiteral("При отсутствии в SQL скрипте пользователя и пароля, пользователь и пароль будет взят из базовых "
                   "настроек подключения");

// Adds a caption with no colour and no style, so DrawProperty leaves the row's pen and font alone.
// Leaving the hint out stores an empty one, which blanks the hint of that row.
void add(TPropertiesDialog *d, const QString &key, const QString &caption, const QString &hint = QString())
{
    d->AddProperty(key, caption, hint, clNone, kKeepStyle);
}

} // namespace

// Fills the table for the domain window. Keys must be unique within one window, since AddProperty
// answers a repeated key with a message box and drops the later text.
void AddDomainCaptions(TPropertiesDialog *d)
{
    add(d, QStringLiteral("TDomainOptions::CaptionSQLText"), QStringLiteral("SQL скрипт формирования наименовая области"),
        QStringLiteral("Зарезервированное имя выходной Bind-переменной:\n:NAME - наименование области\n:VERSION - версия "
                       "области, указывается для проверки новой версии, например: 1.8\n:IMAGE_INDEX - номер иконки, "
                       "список иконок расположен в дизайнере задач"));
    add(d, QStringLiteral("TDomainOptions::InfoOptions"), QStringLiteral("Информация о контактах"));
    add(d, QStringLiteral("TInfoOptions::Web"), QStringLiteral("Web страница"),
        QStringLiteral("Указывается Web страница в интернете, где можно получить подробную информацию"));
    add(d, QStringLiteral("TInfoOptions::Mail"), QStringLiteral("Почтовый адрес"),
        QStringLiteral("Указывается почтовый адрес для отправки сообщений"));
    add(d, QStringLiteral("TDomainOptions::ExpOptions"), QStringLiteral("Настройки резервного копирования"));
    add(d, QStringLiteral("TExpOptions::User"), QStringLiteral("Пользователь"),
        QStringLiteral("Указывается пользователь, объекты которого необходимо сохранить"));
    add(d, QStringLiteral("TExpOptions::Pass"), QStringLiteral("Пароль"));
    // Host needs a class key: here it is the database alias, while under TUpdateURLItem and
    // TSendURLItem it is a URL.
    add(d, QStringLiteral("TExpOptions::Host"), QStringLiteral("SQL *Net Alias"), QStringLiteral("Имя БД"));
    add(d, QStringLiteral("TExpOptions::DopParam"), QStringLiteral("Дополнительные параметры"),
        QStringLiteral("Дополнительные параметры исполняемого файла exp.exe"));
    add(d, QStringLiteral("TDomainOptions::UpdateOptions"), QStringLiteral("Настройки автообновления"));
    add(d, QStringLiteral("TDomainOptions::SendingOptions"), QStringLiteral("Настройки отправки сообщений"));
    // URLItems and Enabled are bare names, so one entry serves every class that has no class key
    // for them.
    add(d, QStringLiteral("URLItems"), QStringLiteral("Список URL-адресов"));
    add(d, QStringLiteral("Enabled"), QStringLiteral("Включить"));
    add(d, QStringLiteral("TUpdateURLItem::Host"), QStringLiteral("URL-адрес"), kUpdateUrlHint);
    add(d, QStringLiteral("TUpdateURLItem::FileName"), QStringLiteral("Наименование файла"),
        versionFileHint(QStringLiteral(".exe"), true));
    add(d, QStringLiteral("TSendURLItem::Host"), QStringLiteral("URL-адрес"), kSendUrlHint);
    add(d, QStringLiteral("TDomainOptions::LoadingOptions"), QStringLiteral("Настройки загрузчика в БД"),
        QStringLiteral("Настройки скриптов, которые будут выполнятся только при загрузке области в структуру Kolvaren"));
    add(d, QStringLiteral("TLoadingOptions::BaseLogon"), QStringLiteral("Базовые настройки подключения"), kLogonHint);
    add(d, QStringLiteral("TLoadingOptions::SQLScripts"), QStringLiteral("Список SQL скриптов"),
        QStringLiteral("Указываются SQL скрипты для создания PL/SQL пакетов, функций, процедур, предназначенных для "
                       "выполнения загружаемой задачи.\n") + kScriptsTail);
    add(d, QStringLiteral("TDomainOptions::ScriptsOptions"), QStringLiteral("Настройки SQL скриптов"),
        QStringLiteral("Настройки скриптов, которые будут всегда выполнятся при подключении к БД или отключении от БД"));
    // The same caption as under TLoadingOptions, but a key of its own, because a class key matches
    // that exact class only.
    add(d, QStringLiteral("TSQLScriptsOptions::BaseLogon"), QStringLiteral("Базовые настройки подключения"), kLogonHint);
    add(d, QStringLiteral("TSQLScriptsOptions::Connect"), QStringLiteral("Скрипты при подключении"),
        QStringLiteral("Указываются SQL скрипты для их выполнения при подключении к БД.\n") + kScriptsTail);
    add(d, QStringLiteral("TSQLScriptsOptions::Disconnect"), QStringLiteral("Скрипты при отключении"),
        QStringLiteral("Указываются SQL скрипты для их выполнения перед отключением от БД.\n") + kScriptsTail);
    add(d, QStringLiteral("TLogonParam::User"), QStringLiteral("Пользователь"));
    add(d, QStringLiteral("TLogonParam::Pass"), QStringLiteral("Пароль"));
    add(d, QStringLiteral("TSQLScriptItem::Script"), QStringLiteral("Скрипт"));
}

// Fills the table for the task window. Several keys, such as TLoadingOptions::BaseLogon, also
// stand in the domain table, so running both functions on one window would report them as
// duplicates.
void AddTaskOptionsCaptions(TPropertiesDialog *d)
{
    add(d, QStringLiteral("TTaskOptions::LoadingOptions"), QStringLiteral("Настройки загрузчика"));
    add(d, QStringLiteral("TTaskOptions::RegSaveName"), QStringLiteral("Имя раздела в реестре"),
        QStringLiteral("Указывается имя раздела в реестре, где будут сохранятся настройки задачи.\nИмя можно задавать "
                       "как на английском так и на русском языке, в начале имени в квадратных скобках будет выведен "
                       "идентификатор области.\nЕсли имя не указано, то имя будет сформировано автоматически, "
                       "TaskFrame_#_##,\nгде, # - значение TAG_ID области, ## - значение TAG_ID задачи, из таблицы "
                       "kv.list\n"));
    add(d, QStringLiteral("TTaskOptions::Deleting"), QStringLiteral("Разрешить удалять задачу"),
        QStringLiteral("Позволяет удалять ранее загруженную задачу"));
    add(d, QStringLiteral("TLoadingOptions::BaseLogon"), QStringLiteral("Базовые настройки подключения"), kLogonHint);
    // Differs from the domain's hint for the same key: it adds that a missing base user and
    // password are taken from the domain's settings.
    add(d, QStringLiteral("TLoadingOptions::SQLScripts"), QStringLiteral("Список SQL скриптов"),
        QStringLiteral("Указываются SQL скрипты для создания PL/SQL пакетов, функций, процедур, предназначенных для "
                       "выполнения загружаемой задачи.\n") +
            kScriptsTail +
            QStringLiteral(".\nПри отсутствии пользователя и пароля в базовых настроеках, пользователь и пароль будет "
                           "взят из базовых настроек подключения описанных в области"));
    add(d, QStringLiteral("TLogonParam::User"), QStringLiteral("Пользователь"));
    add(d, QStringLiteral("TLogonParam::Pass"), QStringLiteral("Пароль"));
    add(d, QStringLiteral("TSQLScriptItem::Script"), QStringLiteral("Скрипт"));
    add(d, QStringLiteral("TTaskOptions::UpdateOptions"), QStringLiteral("Настройки автообновления"));
    add(d, QStringLiteral("TTaskOptions::SendingOptions"), QStringLiteral("Настройки отправки сообщений"));
    add(d, QStringLiteral("URLItems"), QStringLiteral("Список URL-адресов"));
    add(d, QStringLiteral("Enabled"), QStringLiteral("Включить"));
    add(d, QStringLiteral("TUpdateURLItem::Host"), QStringLiteral("URL-адрес"), kUpdateUrlHint);
    // No folder element here: the folder of new task versions is described only in the domain's
    // version file.
    add(d, QStringLiteral("TUpdateURLItem::FileName"), QStringLiteral("Наименование файла"),
        versionFileHint(TaskFileExt, false));
    add(d, QStringLiteral("TSendURLItem::Host"), QStringLiteral("URL-адрес"),
        kSendUrlHint +
            QStringLiteral("\nПри отсутствии адреса, URL-адрес будет взят из настроек отправки сообщений описанных в области"));
}

// ---- domain designer

TDomainDesignerDialog::TDomainDesignerDialog(TComponent *owner, TTaskHost *host)
    : TDesignerDialog(owner), m_host(host), m_domain(new TDomain(this, host))
{
    SetName(QStringLiteral("DomainDesignerDialog"));
    SetCaption(QStringLiteral("Дизайнер области"));
    SetPosition(poOwnerFormCenter);
    // the log-on passwords (the backup's among them) are edited masked and kept sealed
    RegisterTaskEditors();
    RegisterDomainEditors();
    RegisterTaskOptionsEditors();
    // The table is complete before OpenDomain creates the inspector that will ask for the
    // captions.
    AddDomainCaptions(this);
}

// Shows the domain of the given row and returns true only when the window ends with mrOk. The
// saving has by then been done in CloseQuery, so the caller has nothing left to write.
bool TDomainDesignerDialog::OpenDomain(const TTreeTask &row)
{
    m_row = row;
    // The window's current caption becomes the first part of the title. The three-argument call
    // fills %1 to %3 in one pass and the last one fills %4: a row named Test with ID 5 and TAG_ID
    // 12 ends in "Test  [ID: 5] [TAG_ID: 12]".
    SetCaption(QStringLiteral(" %1 - %2  [ID: %3] [TAG_ID: %4]").arg(Caption(), row.Name, row.ID).arg(row.TagID));
    // Only a row that comes from the database, with a session at hand, has a stored script to
    // read. The text is kept in m_read and handed to SaveTaskScriptChecked when the window saves.
    if (m_row.FromDatabase() && m_host && m_host->Session())
        m_read = StoredTaskScript(m_row.ID, m_host->Session());
    // Loaded before the inspector is, because the inspector shows this domain's options object.
    m_domain->LoadFromTreeTask(m_row);
    // The inspector exists only from here on, which is why CloseQuery tests the pointer before
    // using it.
    ClassInspector = SetupControl(new TClassInspector(this), QStringLiteral("ClassInspector"), this, alClient);
    // Modified decides in CloseQuery whether closing without saving asks the user first.
    ClassInspector->OnModify = [this](QObject *) { Modified = true; };
    ClassInspector->Load();
    // The semicolon list names the option rows to load. Edits go into the same options object that
    // CloseQuery later turns into text.
    ClassInspector->Load(m_domain->Options(),
                         QStringLiteral("CaptionSQLText;InfoOptions;ExpOptions;LoadingOptions;ScriptsOptions;"
                                        "UpdateOptions;SendingOptions"),
                         QString());
    return ShowModal() == mrOk;
}

// Decides whether the window may go, and does the saving. With mrOk it saves and commits, and a
// failure keeps the window open; with any other result it asks about unsaved changes and rolls
// back if they are given up. Returning false leaves the window and its edits as they are.
bool TDomainDesignerDialog::CloseQuery()
{
    // Stays null without a host. The commit and both rollbacks are then skipped, while the stamp
    // and the save are still called with the null session.
    TDbSession *session = m_host ? m_host->Session() : nullptr;
    if (ModalResult() == mrOk) {
        // Takes the value still being typed, so that it is in the options before they become text.
        if (ClassInspector)
            ClassInspector->SaveValue();
        // Stamped before SaveToText, so whatever this changes in the options is part of the saved
        // text.
        m_domain->Options()->UpdateStamp(session);
        try {
            // The text known so far goes in and the result replaces it, so m_read follows the
            // script across saves.
            m_read = SaveTaskScriptChecked(m_row.ID, m_domain->SaveToText(true), m_read, true, session,
                                           QStringLiteral("Область <%1>").arg(m_row.Name));
            if (session)
                session->Commit();
        } catch (const std::exception &e) {
            // The rollback has its own try so that its failure is only logged. The user then still
            // sees the message of the first error, which is the one that explains the refused
            // save.
            try {
                if (session)
                    session->Rollback();
            } catch (const std::exception &) {
                LogCurrentException("domain designer: undoing a refused save");
            }
            Application()->MessageBox(QString::fromUtf8(e.what()), QStringLiteral("ВНИМАНИЕ!"), MB_OK | MB_ICONWARNING);
            return false;
        }
        return TDesignerDialog::CloseQuery();
    }
    // a value typed into the inspector and not yet entered is a change to ask about as well
    if (ClassInspector)
        ClassInspector->CommitEdit();
    // Tested after CommitEdit, since entering the pending value can set Modified through OnModify.
    if (!Modified)
        return TDesignerDialog::CloseQuery();
    // Any answer other than OK keeps the window open with its changes.
    if (Application()->MessageBox(QStringLiteral("Закрыть окно без сохранения изменений ?"), QStringLiteral("ВНИМАНИЕ!"),
                                  MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    // Drops everything uncommitted in the host's session, not just what this window did there.
    if (session)
        session->Rollback();
    return TDesignerDialog::CloseQuery();
}

// ---- task options

TTaskOptionsDialog::TTaskOptionsDialog(TComponent *owner) : TPropertiesDialog(owner)
{
    // This window has only one button, so it builds its own panel on TPropertiesDialog instead of
    // taking the save and cancel pair of TDesignerDialog.
    SetName(QStringLiteral("TaskOptionsDialog"));
    SetCaption(QStringLiteral("Настройки задачи"));
    SetBorderStyle(bsSizeToolWin);
    SetPosition(poOwnerFormCenter);
    RegisterTaskEditors();
    RegisterTaskOptionsEditors();
    RegisterHiddenProperties(&TTaskOptions::staticMetaObject, QStringLiteral("ImageListItems"));
    AddTaskOptionsCaptions(this);
    BPanel = SetupControl(new TPanel(this), QStringLiteral("BPanel"), this, alBottom);
    BPanel->SetHeight(36);
    BPanel->SetCaption(QString());
    OKButton = SetupControl(new TMSpeedButton(this), QStringLiteral("OKButton"), BPanel, alNone);
    OKButton->SetBounds(10, 0, 80, 24);
    OKButton->SetCaption(QStringLiteral("ОК"));
    // SaveValue comes before Close so that a value still being typed reaches the options. The
    // inspector is null until Execute has made it.
    OKButton->OnClick = [this](QObject *) {
        if (ClassInspector)
            ClassInspector->SaveValue();
        Close();
    };
    // Comes after the panel and the button are made, as the placement uses both.
    ArrangeButton();
}

void TTaskOptionsDialog::ArrangeButton() { PlaceDialogButton(BPanel, OKButton); }

void TTaskOptionsDialog::Resizing(TWindowState state)
{
    ArrangeButton();
    TPropertiesDialog::Resizing(state);
}

// Edits the options of the given task, which must not be null, and returns ShowModal's result as
// it is. The inspector works on the task's own options object, not on a copy, so there is no set
// of edits to discard on closing.
int TTaskOptionsDialog::Execute(TTask *task)
{
    TTaskOptions *options = task->Options();
    // Kept for the OnModify handler, which does nothing when the pointer is null.
    m_options = options;
    ClassInspector = SetupControl(new TClassInspector(this), QStringLiteral("ClassInspector"), this, alClient);
    // The inspector is given the task before any options are loaded into it.
    ClassInspector->SetTask(task);
    // Each modification is noted on the options as a change; unlike the domain window, there is no
    // flag to consult on closing.
    ClassInspector->OnModify = [this](QObject *) {
        if (m_options)
            m_options->AddChange(QStringLiteral("Настройка задачи"));
    };
    ClassInspector->Load();
    // Loads only these five rows of the options; their captions come from the table filled in the
    // constructor.
    ClassInspector->Load(options, QStringLiteral("LoadingOptions;UpdateOptions;SendingOptions;RegSaveName;Deleting"),
                         QString());
    return ShowModal();
}

} // namespace kv
