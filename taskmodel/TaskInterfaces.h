#pragma once
// What the task runtime asks of a live task object, whatever its type. Each class answers for itself, so the
// runtime reaches it by a cast and a call instead of a switch on the row's type; a class that is not of its
// row's type (ObjectTypeClass) is reported before anything is asked.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace kv {

class TDbQuery;

// A task object that answers function words (its type's Functions).
class ITaskObject {
public:
    virtual ~ITaskObject() = default;
    // Carries out the word; cancel stops the rest of the calling event's list.
    virtual void CallFunction(const QString &function, bool &cancel) = 0;
    // Whether the word may run now (a run condition's "[ACTION_<word>]").
    virtual bool IsFunctionEnabled(const QString &function) const
    {
        Q_UNUSED(function);
        return true;
    }
};

// What a run condition compares an object's value as; None: the object offers no comparison.
enum class TTaskValueKind { None, String, Integer, Float, Date, YesNo };

// A task object with one value that binds, conditions and scripts read and write: memories, free edits, the
// single-value filters.
class ITaskValue {
public:
    virtual ~ITaskValue() = default;
    // The value; Null when nothing restricts.
    virtual QVariant ObjectValue() = 0;
    // Declares the variable on the query with the object's type and value; false: nothing declared.
    virtual bool DeclareObjectValue(TDbQuery *query, const QString &name) = 0;
    // A value a script gives back.
    virtual void TakeObjectValue(const QVariant &value) = 0;
    // What a run condition compares the value as.
    virtual TTaskValueKind ValueKind() const { return TTaskValueKind::None; }
};

// A member a bind names: a root's value, a data set's field, a tree filter's level.
struct TTaskMember {
    QString Name;
    // A field's label; empty for other members.
    QString Label;
    // The kind of its variable (TCreateFieldType); a tree level's choice is a collection (cftObject).
    int Type = 0;
    int ImageIndex = -1;
    // A data set's disabled field: known by its name, never offered.
    bool Disabled = false;
};

// A task object whose binds name one of its members (the root, data sets, tree filters) instead of taking
// its one value.
class ITaskMembers {
public:
    virtual ~ITaskMembers() = default;
    // Its members, in their order.
    virtual QList<TTaskMember> BindMembers() const = 0;
    // Declares the variable on the query with the member's kind and value; false: nothing declared.
    virtual bool DeclareMemberVariable(TDbQuery *query, const QString &member, const QString &name) = 0;
    // A value a script gives back for the member.
    virtual void TakeMemberValue(const QString &member, const QVariant &value) = 0;
    // Whether its members are collections, which only statements that take collections declare.
    virtual bool MembersAreCollections() const { return false; }
    // The elements of a collection member; null for a member without one (and for members that are no
    // collections).
    virtual const QVariantList *MemberCollection(const QString &) { return nullptr; }
};

// A task object whose look a designer may keep as every user's default (grids, inspectors, size panels,
// filters, analytic views).
class ITaskDefaults {
public:
    virtual ~ITaskDefaults() = default;
    // Copies the current look into its DefaultOptions (reported through its defaults callback, not stored);
    // width and height: the size of the group's window. False: it keeps no default.
    virtual bool SaveDefaults(int width, int height) = 0;
    // Puts the kept look back.
    virtual void RestoreDefaults(int width, int height) = 0;
};

// A task object that calls back into the runtime (binds, SQL values, data closures, opening and saving) or
// reads what a stored ID of its names (a data set's data, a session, a menu): the wiring its type registers with
// the runner sets every handler its class reads and gives it what each such ID names. A class that does nothing
// while a handler is unset, or reads its own ID's object in the program's place (the program's database for a
// session), says which ones are missing, so that a type whose wiring misses one is seen.
class ITaskHandlers {
public:
    virtual ~ITaskHandlers() = default;
    // The names of the handlers the class reads that are not set; empty once the object is wired.
    virtual QStringList UnsetHandlers() const = 0;
    // Each stored ID property the class reads at run time ("DataSetID", "SessionID", "PopupMenuID"), with
    // whether it holds what the ID names (an ID of 0 names nothing and counts as held).
    struct TBound {
        const char *Property;
        bool Held;
    };
    virtual QList<TBound> BoundProperties() const { return {}; }

protected:
    // The names of the (name, set) pairs that are not set.
    static QStringList UnsetOf(std::initializer_list<std::pair<const char *, bool>> handlers)
    {
        QStringList out;
        for (const auto &[name, set] : handlers)
            if (!set)
                out << QString::fromLatin1(name);
        return out;
    }
    static TBound BoundOf(const char *property, int id, bool held) { return {property, id == 0 || held}; }
};

} // namespace kv
