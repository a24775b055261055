#pragma once
// Rights on the nodes of the task tree (kv.privilege): the list dialog that grants users or roles
// of this database, and the revoke of one grant.
#include "components/BaseForms.h"

namespace kv {

class TDbSession;
class TMCheckListBox;
class TEdit;
class TMToolBar;
class TAction;

enum TPrivilegeType { ptUser = 1, ptRole = 2 };

// The users (kind 1) or roles (kind 2) of the session's database not yet granted on the node:
// PostgreSQL log-in roles and group roles of the cluster that may connect to this database (no
// superusers, no built-in roles); on SQLite the users and roles kept in kv.users and kv.user_roles.
QStringList PrivilegeCandidates(TDbSession *session, int kind, int domainTagId, int tagId);
// Writes the grants in one transaction; a name that is not a candidate is refused and nothing is written.
void GrantPrivileges(TDbSession *session, const QStringList &names, int kind, int domainTagId, int tagId);
// Removes one grant and commits.
void RevokePrivilege(TDbSession *session, const QString &name, int kind, int tagId, int domainTagId);

class TPrivilegeListDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TPrivilegeListDialog(TComponent *owner = nullptr);

    // Lists the candidates, shows the dialog; on OK grants the checked names and yields true.
    bool Execute(TDbSession *session, const QString &caption, int kind, int domainTagId, int tagId);
    // Refills the list with the names containing the filter text, letter case ignored.
    void ApplyFilter();
    QStringList CheckedNames() const;

    TMCheckListBox *CheckListBox = nullptr;
    TEdit *Edit = nullptr;
    TMToolBar *ButtonToolBar = nullptr;
    TAction *AllUnCheckedAction = nullptr, *AllCheckedAction = nullptr;

private:
    void CheckAll(bool v);
    QStringList m_names;
};

} // namespace kv
