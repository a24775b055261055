#pragma once
// The centre of the task designer window: the editor it shows (a group editor or the design surface's frame),
// the live root built on the surface, the ID of the object whose editor it is, and the live objects standing
// for rows there, each with the text it stood with before a gesture reached it. The one owner of them: the
// window, its object tree and its surface side ask here. The window builds a group editor, the surface side
// builds the surface; each tells this owner what it built. It writes a live object's text into its row, and
// makes the text a new object starts with, the one way either side does.
#include <QObject>
#include <QSet>
#include <QString>
#include <map>
#include <vector>

namespace kv {

class TDesignFrame;
class TMFrame;
class TPanel;
class TTaskCollectionObject;
class TTaskDesignerGroup;
class TWinControl;

class TDesignerCentre {
public:
    TDesignerCentre() = default;
    // The objects made off-screen for the inspector go with it; the editor goes with its panel.
    ~TDesignerCentre();
    TDesignerCentre(const TDesignerCentre &) = delete;
    TDesignerCentre &operator=(const TDesignerCentre &) = delete;

    // The panel the editors stand in, once the window stands.
    TPanel *Panel() const { return m_panel; }
    void SetPanel(TPanel *panel) { m_panel = panel; }

    // The editor shown (null: none), as a group editor or as the design surface's frame (null: another one).
    TMFrame *Editor() const { return m_editor; }
    TTaskDesignerGroup *Group() const;
    TDesignFrame *Surface() const;
    // The live root built on the design surface (null: none).
    TWinControl *DesignRoot() const { return m_designRoot; }
    // ID of the object whose editor the centre shows; 0 rebuilds the centre at the next selection.
    int EditorRootID() const { return m_editorRootID; }
    void StandFor(int editorRootId) { m_editorRootID = editorRootId; }
    // The centre no longer stands for the rows: it is rebuilt at the next selection.
    void Leave() { m_editorRootID = 0; }

    // The editor and every live object go: the objects made off-screen and the editor with what stands on it
    // are freed (the inspector shows none of them any longer). The ID it stands for stays.
    void Clear();
    // The editor built in the panel (it has no live objects yet), then the live root built on a surface.
    void EditorBuilt(TMFrame *editor);
    void RootBuilt(TWinControl *root) { m_designRoot = root; }

    // A live object stands for the row (an object of the surface or of the group, or one made off-screen); a
    // pair never outlives its object. withText: its text is kept as it stands now (a designed object whose
    // text a gesture may change).
    void Map(QObject *object, TTaskCollectionObject *row, bool withText = true);
    // An object made off-screen for the inspector alone, while no surface shows the row: freed with the centre.
    void MapLoose(QObject *object, TTaskCollectionObject *row);
    // The group editor shows another object: the objects leave the map.
    void ForgetObjects() { m_objects.clear(); }
    // The live objects of rows that are gone leave the map; those objects, for the surface to free.
    std::vector<QObject *> UnmapRows(const QSet<const TTaskCollectionObject *> &rows);
    // The live objects built, each with the row it stands for.
    const std::map<QObject *, TTaskCollectionObject *> &Objects() const { return m_objects; }
    // The row a live object stands for, and the (first) live object of a row or an ID; null for none.
    TTaskCollectionObject *RowOf(QObject *object) const;
    QObject *ObjectOf(const TTaskCollectionObject *row) const;
    QObject *ObjectOfID(int id) const;
    // The mapped objects whose widgets stand inside the object's widget (none inside the designed root).
    std::vector<QObject *> ObjectsInside(QObject *object) const;

    // Whether the designer shows and writes objects of the type: the root and the palette's types.
    static bool IsDesignedType(int type);
    // The properties the inspector shows and the designer writes for such a type (empty: every stored one);
    // empty for any other type.
    static QString ObjectPropertyList(int type);
    // A live object's text as its row stores it.
    static QString ObjectText(QObject *object, int type);
    // The text a new object of the type starts with, wherever it was placed: its caption the name typed where
    // its class shows one, its class's first items in it (a switch's group, a property change's item).
    static QString NewObjectText(QObject *object, int type, const QString &caption);

    // The text a designed object stood with before the user's gestures, or was last written with (null: none
    // kept: no gesture reached it).
    const QString *BuiltText(QObject *object) const;
    // The object keeps its text as it stands now, where none is kept yet.
    void KeepText(QObject *object);
    // A gesture may change the object next (it is selected or inspected): it and the objects standing inside it
    // keep their texts as they are now, where none is kept yet. The open takes no object's text: a panel that
    // centres its objects moves them once shown, which is no change of theirs.
    void KeepTextsOf(QObject *object);
    // Writes a live object into its row with its type's list; nothing for a type off the palette (the root
    // excepted), nor for an object whose text is still the one kept for it (its row keeps its own text).
    void Store(QObject *object, TTaskCollectionObject *row);
    // The object's row written as it stands, whatever text was kept for it.
    void StoreAsShown(QObject *object, TTaskCollectionObject *row);
    // The object's row was written (a new object's, with the text it was made with).
    void NoteWritten(QObject *object) { m_written.insert(object); }
    // The objects whose rows were written since it was last asked.
    QSet<QObject *> TakeWritten();

private:
    void Unmap(QObject *object, const TTaskCollectionObject *row);
    // Whether the object's text is still the one kept for it; a different one is kept from now on.
    bool Unchanged(QObject *object, const QString &text);
    void FreeLooseObjects();

    TPanel *m_panel = nullptr;
    TMFrame *m_editor = nullptr;
    TWinControl *m_designRoot = nullptr;
    int m_editorRootID = 0;
    std::map<QObject *, TTaskCollectionObject *> m_objects;
    std::vector<QObject *> m_looseObjects;
    std::map<QObject *, QString> m_builtText;
    QSet<QObject *> m_written;
    // The context of the pairs' connections: declared last, it goes first, before the maps they change.
    QObject m_context;
};

} // namespace kv
