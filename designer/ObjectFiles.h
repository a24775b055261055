#pragma once
// Object files (".okvn", packed ".okvn.gz"): a subtree of a task's rows in the row format of the task
// text, written by one task and read into any other. The rows of a copy or of a file are gathered into a
// list of their own, checked whole, then inserted with fresh IDs; the references between the inserted
// objects are rewritten to the new IDs and those that leave the inserted set become 0. Each row is read
// into an object of its class by the serializer that loads it and renumbered there; a row inserted reads
// exactly as that object, so what is checked, listed, renumbered and inserted is what will run, however the
// file spelled it.
#include "components/CodeDialogs.h"
#include "platform/core/Exceptions.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kv {

class TTaskCollectionObject;
class TTaskCollectionObjects;

inline const QString ObjectFileExt = QStringLiteral(".okvn");

// What a file may hold: the file and what it unpacks to within the task text's limit (MaxTextSize);
// the rows and the nesting of one object's text have limits of their own.
constexpr int MaxObjectFileRows = 20000;
constexpr int MaxObjectTextDepth = 64;

// A file or a list that cannot be inserted; the message lists every problem found, one a line.
class EObjectFile : public Exception {
public:
    using Exception::Exception;
};

// The reference properties rewritten on insertion, in this order.
const QStringList &ObjectReferenceProperties();

// Gathers the subtree of the row with that ID: the row itself first (its FK_ID 0 in the list), then its
// descendants depth first, each level in collection order. Each row is taken once, whatever the parent
// links say, so a damaged task ends the walk too.
void CollectObjectRows(const TTaskCollectionObjects *objects, int id, TTaskCollectionObjects *list);

// The problems of a row list as a whole, one line each (empty: none): IDs that are not positive or repeat,
// a row that is its own parent, parents that are not in the list, parent cycles, types the designer does
// not place, parent and child pairs the placement rule refuses, object texts that are not well formed
// or not of the row's class, reference values that are no numbers, a value (as the loader reads it) with
// an element inside, more rows than a file may hold.
QStringList CheckObjectRows(const TTaskCollectionObjects *list);
// The top rows (FK_ID 0) that may not stand under an object of that type (0: the top level).
QStringList CheckObjectPlacement(const TTaskCollectionObjects *list, int parentType);
// Whether an object of the child type may stand under the parent type inside an object file: the
// placement rule, and a form's or the root's data container.
bool CanPlaceInObjectFile(int parentType, int childType);
// One object text: balanced elements of well-formed names, one outer element named className (any when
// empty), nothing outside it, at most MaxObjectTextDepth levels, numbers in the reference elements. An
// empty text is well formed. The reason in error.
bool CheckObjectText(const QString &xml, const QString &className, QString *error = nullptr);

// The rows of an object text ("[ROW]" blocks, nothing else but blanks between them), in file order.
// EObjectFile naming the block and the part that is missing or malformed.
void ParseObjectRows(const QString &text, TTaskCollectionObjects *list);
// Reads and checks an object file (unpacked when its name ends in ".gz"); the list holds its rows only
// when nothing was wrong. Each row is read and renumbered (in place) as an insertion will do it, and a row
// its class refuses is a problem. EObjectFile with every problem; EFileError when the file cannot be read.
void ReadObjectFile(const QString &fileName, TTaskCollectionObjects *list);
// Writes the list as an object file, one gzip member when pack is set.
void WriteObjectFile(const QString &fileName, const TTaskCollectionObjects *list, bool pack);

// What comes with the rows that runs SQL, a script, a program or a file operation, or decides what runs,
// as the loader will read it (the serializer's own reading of each row into an object of its class): SQL
// texts and scripts of any object; every value of the objects that touch files or start programs that
// is not the class's own (a files object's operation, mask and folder); each change a
// change-of-properties object makes (its object, property and new value, or the object the value is
// taken from); the object and function each event and choice calls; each condition. One block per value
// with the object's caption, ID and what it is, for the user to read before a load; values longer than
// maxValue characters (0: no limit) are cut and say how much is left out; empty when there are none.
QString ObjectCommandsText(const TTaskCollectionObjects *list, int maxValue = 0);
// What that list cannot show, one line each: a change that gives a property that runs (SQL, a script, a
// program, a file operation, a change or a choice) a value another object holds only at run time.
// Object files with any are refused.
QStringList CheckObjectCommands(const TTaskCollectionObjects *list);
// How much of one value the confirmation of a load shows.
constexpr int ShownCommandLength = 2000;

// The references of one object text rewritten in one pass: every element of the property whose value
// is an ID in newIds takes that ID's new value, any other value becomes 0. A value is rewritten once, from
// what the text said, so a new ID that equals another old one is not taken for it.
QString RewriteReferences(const QString &xml, const QString &property, const QHash<int, int> &newIds);

// Inserts the list under parentId (0: the top level) with new IDs after the task's largest, in the order
// of the list's tree (each row, then its children); the first top row's caption gets the date, and a
// number when another object already has that caption; references are renumbered in the row's object
// (every reference property at any depth): the row keeps its text with its reference elements rewritten
// where that reads exactly as the object, else the object written back whole is the row (a type without a
// class keeps its text, its reference elements rewritten). Each list row's NEW_ID is its new ID. Returns the first new ID, 0 for an empty list. The list is checked first: a list with
// problems (or whose top rows may not stand under the parent, when checkPlacement is set, or a row whose
// text its class refuses) raises EObjectFile and inserts nothing.
int InsertObjectRows(TTaskCollectionObjects *objects, int parentId, TTaskCollectionObjects *list,
                     bool checkPlacement, const QDate &date = QDate::currentDate());

// One reference property of an inserted row: its copy (the task row with the row's NEW_ID) takes its
// text with that property rewritten (RewriteReferences over the list's new IDs).
void RemapReference(TTaskCollectionObjects *objects, const TTaskCollectionObject *row,
                    const TTaskCollectionObjects *list, const QString &property);

// ---- the small windows of the object commands

class TAction;
class TRadioGroup;

// Where loaded objects go: the tree of the task's objects under "Корневой уровень"; OK only on a node
// where the first loaded object may stand (OnChange decides).
class TLoadObjectDialog : public TTreeViewDialog {
    Q_OBJECT
public:
    explicit TLoadObjectDialog(TComponent *owner = nullptr);
    // -1 when not closed with OK, else the ID of the chosen node's row (0 for "Корневой уровень").
    int Execute(int type);
    int Type() const { return m_type; }
    // (the tree, the type to place, whether OK is allowed), on every change of the selection.
    std::function<void(TTreeView *tree, int type, bool &allow)> OnChange;
    // The selection changed: OK enabled as OnChange says.
    void SelectionChanged();

private:
    int m_type = 0;
};

// Move or copy an object dragged onto another: 0 move, 1 copy.
class TDragDropDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TDragDropDialog(TComponent *owner = nullptr);
    bool Execute(const QString &caption);
    TRadioGroup *Group = nullptr;
};

class TMemo;
class TLabel;

// What runs or decides what runs with objects to be loaded (ObjectCommandsText), in a scrolling
// read-only list (long values cut); OK loads.
class TObjectCommandsDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TObjectCommandsDialog(TComponent *owner = nullptr);
    // True when the user chose to load.
    bool Execute(const QString &commands);
    TLabel *QuestionLabel = nullptr;
    TMemo *Memo = nullptr;
};

// The objects that refer to one object; a double click or "Перейти к объекту" goes to the chosen one.
class TLinksDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TLinksDialog(TComponent *owner = nullptr);
    // ids: decimal object IDs of the rows of objects. True when closed with OK; an empty list shows nothing.
    bool Execute(const QStringList &ids, const TTaskCollectionObjects *objects);
    void Locate();
    std::function<void(QObject *sender, int id)> OnLocate;
    TAction *LocateAction = nullptr;
    TMListView *ListView = nullptr;
};

} // namespace kv
