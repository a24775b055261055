#pragma once
// TMCollectionProperty: the editor of a collection property. Its row shows one caption line per item; its
// dialog lists the items beside an inspector on the current one, with actions to add, delete, move and copy
// items. The dialog works on a copy of the collection: OK applies the copy through the property, Cancel and
// the close box discard it. Derived editors give items captions, read-only properties, defaults, vetoes and
// checks through the virtual operations below.
#include "inspector/GenericEditors.h"

#include <memory>

namespace kv {

class TAction;
class TClassInspector;
class TCollection;
class TCollectionItem;
class TListBox;
class TMDialog;
class TPersistent;

// Makes target hold copies of the items of source, every published property copied (nested records and
// collections too), so editors can work on a copy and give it back.
void CopyCollection(const TCollection *source, TCollection *target);

class TMCollectionProperty : public TMClassProperty {
public:
    TMCollectionProperty();
    ~TMCollectionProperty() override;

    TAction *AddAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *MoveUpAction = nullptr;
    TAction *MoveDownAction = nullptr;
    TAction *CopyAction = nullptr;
    TListBox *List = nullptr;
    TClassInspector *Inspector = nullptr;
    TCollection *Collection = nullptr; // the copy the dialog edits
    int ItemIndex = -1;
    bool Modified = false;
    QString DialogName; // empty: "CollectionDialog"
    QString CopyList;   // ";" separated names the Copy action copies

    QString GetValue() override;
    TEditorAttributes GetAttributes() override;
    bool Edit() override;

    virtual void GetReadOnlyProperties(TClassInspector *inspector, TStringList *propList);
    virtual void InitNewItem(TCollectionItem *item);
    virtual void CanDeleteItem(TCollectionItem *item, bool &allow);
    virtual void GetListCaption(TCollectionItem *item, QString &caption);
    virtual void ItemModified(TStrings *listItems, int index);
    virtual void SetupInspector(TClassInspector *inspector);
    virtual void CanClose(bool &canClose);
    virtual void CopyItem(TPersistent *source, TPersistent *target);
    virtual QString GetItemCaption(TCollectionItem *item);
    // The empty collection the dialog edits: of the kind and owner of the original, so the items' editors
    // find what they read through it (the owner's ID, the object an event list belongs to).
    virtual std::unique_ptr<TCollection> CreateCopy(TCollection *original);

    // The dialog while Edit runs (null otherwise).
    TMDialog *Dialog() const { return m_dialog; }

    // The dialog's actions.
    void Add();
    void Delete();
    void MoveUp();
    void MoveDown();
    void Copy();
    void FillList(int select);
    void ListClick();

private:
    void UpdateActions();
    TMDialog *m_dialog = nullptr;
};

} // namespace kv
