/*
 * Grants and revokes rights on a task tree node in kv.privilege. PrivilegeCandidates is the one
 * source of names: the dialog lists them, and GrantPrivileges asks for them anew before it writes.
 * The dialog keeps the full list in m_names and shows the part that fits the filter; after OK the
 * checked names go to GrantPrivileges. Grant and revoke each commit their own changes.
 */
#include "designer/PrivilegeDialog.h"

#include "components/ControlBuilders.h"
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "foundation/OracleQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbSession.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

namespace {
// The names of this database a grant may name; the engine's own and superuser roles never.
QString CandidateSql(TDbSession *session, int kind)
{
    // Leaves out names that already hold this right on this node. It refers to the outer query as
    // t and needs the three parameters bound, so each variant below must keep that alias.
    const QString granted = QStringLiteral(
        "not exists(select * from kv.privilege p where p.name = t.name and p.ptype = :PTYPE and p.tag_id = :TAG_ID "
        "and p.domain_tag_id = :DOMAIN_TAG_ID)");
    // pg_roles holds users and groups alike; rolcanlogin tells them apart. The backslash makes the
    // underscore literal in the pattern: pg_monitor is left out, while a role named pgteam stays.
    // A user must also be a member of kv_user_role, directly or through another role.
    if (session->Engine() == TDbEngine::PostgreSQL)
        return kind == ptRole ? QStringLiteral("select t.name from (select rolname as name from pg_roles where not rolcanlogin "
                                               "and rolname not like 'pg\\_%' and not rolsuper) t where ") +
                                    granted + QStringLiteral(" order by t.name")
                              : QStringLiteral("select t.name from (select rolname as name from pg_roles where rolcanlogin "
                                               "and not rolsuper and pg_has_role(oid, 'kv_user_role', 'member')) t where ") +
                                    granted + QStringLiteral(" order by t.name");
    // distinct gives a role once even when several rows of kv.user_roles name it.
    return kind == ptRole ? QStringLiteral("select t.name from (select distinct role_name as name from kv.user_roles) t where ") +
                                granted + QStringLiteral(" order by t.name")
                          : QStringLiteral("select t.name from (select name from kv.users) t where ") + granted +
                                QStringLiteral(" order by t.name");
}
} // namespace

QStringList PrivilegeCandidates(TDbSession *session, int kind, int domainTagId, int tagId)
{
    TOQuery q(CandidateSql(session, kind), session);
    q.DeclareAndSet(QStringLiteral("PTYPE"), otInteger, kind);
    q.DeclareAndSet(QStringLiteral("TAG_ID"), otInteger, tagId);
    q.DeclareAndSet(QStringLiteral("DOMAIN_TAG_ID"), otInteger, domainTagId);
    QStringList out;
    TDbQuery *r = q.GetQuery();
    for (r->Execute(); !r->Eof(); r->Next())
        out << r->FieldAsString(0);
    return out;
}

void GrantPrivileges(TDbSession *session, const QStringList &names, int kind, int domainTagId, int tagId)
{
    // The list shown to the user may be out of date by now. The check covers the whole list before
    // the first insert, so one unknown name, or one granted meanwhile, throws with nothing
    // written.
    const QStringList allowed = PrivilegeCandidates(session, kind, domainTagId, tagId);
    for (const QString &n : names)
        if (!allowed.contains(n))
            throw Exception(QStringLiteral("<%1> не является %2 этой базы данных")
                                .arg(n, kind == ptRole ? QStringLiteral("ролью") : QStringLiteral("пользователем")));
    TOCommit guard(session);
    for (const QString &n : names) {
        TOQuery q(QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id)\n"
                                 "values (:TAG_ID, :NAME, :PTYPE, :DOMAIN_TAG_ID)"),
                  session);
        q.DeclareAndSet(QStringLiteral("TAG_ID"), otInteger, tagId);
        q.DeclareAndSet(QStringLiteral("NAME"), otString, n);
        q.DeclareAndSet(QStringLiteral("PTYPE"), otInteger, kind);
        q.DeclareAndSet(QStringLiteral("DOMAIN_TAG_ID"), otInteger, domainTagId);
        q.GetQuery()->Execute();
    }
    guard.Commit();
}

// tagId comes before domainTagId here, the reverse of GrantPrivileges; both are int, so the
// compiler does not notice swapped arguments. When no row matches, nothing is deleted and no error
// is raised.
void RevokePrivilege(TDbSession *session, const QString &name, int kind, int tagId, int domainTagId)
{
    TOCommit guard(session);
    TOQuery q(QStringLiteral("delete from kv.privilege where name = :NAME and ptype = :PTYPE and tag_id = :TAG_ID and "
                             "domain_tag_id = :DOMAIN_TAG_ID"),
              session);
    q.DeclareAndSet(QStringLiteral("NAME"), otString, name);
    q.DeclareAndSet(QStringLiteral("PTYPE"), otInteger, kind);
    q.DeclareAndSet(QStringLiteral("TAG_ID"), otInteger, tagId);
    q.DeclareAndSet(QStringLiteral("DOMAIN_TAG_ID"), otInteger, domainTagId);
    q.GetQuery()->Execute();
    guard.Commit();
}

TPrivilegeListDialog::TPrivilegeListDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("PrivilegeListDialog"));
    SetBorderStyle(bsToolWindow);
    SetClientWidth(300);
    SetClientHeight(400);
    ButtonToolBar = CreateSideToolBar(this, QStringLiteral("ButtonToolBar"), this, alRight);
    // Both actions share this handler, which enables them while the list has entries. It reads
    // CheckListBox when it runs, so it can be set up here although the box is created further
    // down.
    const auto update = [this](QObject *) {
        AllUnCheckedAction->SetEnabled(CheckListBox->Count() > 0);
        AllCheckedAction->SetEnabled(CheckListBox->Count() > 0);
    };
    AllUnCheckedAction = CreateAction(this, QStringLiteral("AllUnCheckedAction"), QString(), update,
                                      [this](QObject *) { CheckAll(false); }, 29, QStringLiteral("Снять выделение"));
    AllCheckedAction = CreateAction(this, QStringLiteral("AllCheckedAction"), QString(), update,
                                    [this](QObject *) { CheckAll(true); }, 28, QStringLiteral("Выделить все"));
    ButtonToolBar->AddToolButton(AllUnCheckedAction, nullptr, tbsButton);
    ButtonToolBar->AddToolButton(AllCheckedAction, nullptr, tbsButton);
    Edit = SetupControl(new TEdit(this), QStringLiteral("Edit"), this, alBottom);
    Edit->SetColor(clInfoBk);
    CheckListBox = SetupControl(new TMCheckListBox(this), QStringLiteral("CheckListBox"), this, alClient);
    QObject::connect(Edit, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
}

void TPrivilegeListDialog::CheckAll(bool v)
{
    for (int i = 0; i < CheckListBox->Count(); ++i)
        CheckListBox->SetChecked(i, v);
}

// Rebuilds the list from m_names, comparing in upper case: the filter ann finds HANNA. CheckAll
// and CheckedNames work on the rebuilt list, so they reach just the names that fit the filter.
void TPrivilegeListDialog::ApplyFilter()
{
    const QString filter = Edit->Text().toUpper();
    CheckListBox->Items()->Clear();
    for (const QString &n : m_names)
        if (filter.isEmpty() || n.toUpper().contains(filter))
            CheckListBox->Items()->Add(n);
    if (CheckListBox->Count() > 0)
        CheckListBox->SetItemIndex(0);
    // One Update is enough, as the shared handler sets both actions.
    AllCheckedAction->Update();
}

QStringList TPrivilegeListDialog::CheckedNames() const
{
    QStringList out;
    for (int i = 0; i < CheckListBox->Count(); ++i)
        if (CheckListBox->Checked(i))
            out << CheckListBox->Items()->Strings(i);
    return out;
}

bool TPrivilegeListDialog::Execute(TDbSession *session, const QString &caption, int kind, int domainTagId, int tagId)
{
    SetCaption(caption);
    // m_names must be filled first, as ApplyFilter reads it; text left in Edit from an earlier
    // call still filters.
    m_names = PrivilegeCandidates(session, kind, domainTagId, tagId);
    ApplyFilter();
    CheckListBox->setFocus();
    if (ShowModal() != mrOk)
        return false;
    // An exception from here passes to the caller. With nothing checked, no row is written and the
    // result is still true.
    GrantPrivileges(session, CheckedNames(), kind, domainTagId, tagId);
    return true;
}

} // namespace kv
