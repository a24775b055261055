#pragma once
// TClassInspector: the property inspector of the whole program (not the grid pack's record inspector nor the task's
// data inspector control). It lists the published properties of one object, or the common properties of several, as
// rows of name and value; values are typed into an in-place editor, picked from a drop-down list or edited in an
// editor's dialog; nested objects and sets expand. The designer and every dialog that edits an object's properties
// place one; owners hear of each change through OnModify and name read-only properties through OnPropReadOnly.
#include "inspector/PropertyEditor.h"
#include "platform/core/Colors.h"
#include "platform/ui/Controls.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;

namespace kv {

class TClassInspector;
class TSave;

// Process-wide hooks every inspector consults: a property's display caption, its comment, and styling before
// its name is drawn. ClassName is the class of the row's first inspected object.
using TItemTranslateHook = std::function<void(TClassInspector *sender, const QString &className, QString &name)>;
using TItemCommentHook =
    std::function<void(TClassInspector *sender, const QString &className, const QString &propName, QString &comment)>;
using TDrawPropertyHook =
    std::function<void(TClassInspector *sender, const QString &className, const QString &propName, QPainter &painter)>;
TItemTranslateHook &ItemTranslateHook();
TItemCommentHook &ItemCommentHook();
TDrawPropertyHook &DrawPropertyHook();

using TPropReadOnlyEvent = std::function<void(QObject *sender, TStringList *propList)>;

// The drop-down value list of a row.
class TListBoxForm : public QFrame {
    Q_OBJECT
public:
    explicit TListBoxForm(TClassInspector *inspector);
    ~TListBoxForm() override;

    // Fills the list from the row's editor and shows it under the anchor; nothing is shown without values.
    void ShowList(TMPropertyItem *item, QWidget *anchor, int offset, int columnWidth, int maxRows);
    QString GetSelectedText() const;
    void SearchEditChange(const QString &text);

    QListWidget *ListBox = nullptr;
    QLineEdit *SearchEdit = nullptr;
    TMPropertyItem *Item = nullptr;
    std::function<void()> OnPick;       // an entry was chosen (click or Enter)
    std::function<void()> OnDeactivate; // the list closed without or after a pick

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<TStringList> m_full;
    TClassInspector *m_inspector;
};

class TClassInspector : public TControlT<QWidget> {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(kv::ui::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
    Q_PROPERTY(int SaveType READ SaveType WRITE SetSaveType)
    Q_PROPERTY(int CountItem READ CountItem WRITE SetCountItem)
    Q_PROPERTY(kv::TColor ColorReadOnly READ ColorReadOnly WRITE SetColorReadOnly)
public:
    explicit TClassInspector(TComponent *owner);
    ~TClassInspector() override;

    bool SaveIni() const { return m_saveIni; }
    void SetSaveIni(bool v) { m_saveIni = v; }
    int SaveType() const { return m_saveType; }
    void SetSaveType(int v) { m_saveType = v; }
    int CountItem() const { return m_countItem; }
    void SetCountItem(int v) { m_countItem = v; }
    TColor ColorReadOnly() const { return m_colorReadOnly; }
    void SetColorReadOnly(TColor v);
    QObject *Control() const { return m_control; }
    void SetControl(QObject *control);
    // The task whose objects the editors offer and read (the designer's, an options window's); set by the
    // owner before Load. Each inspector carries its own, so windows on different tasks never mix them.
    TTask *Task() const { return m_task; }
    void SetTask(TTask *task) { m_task = task; }

    TNotifyEvent OnModify;
    TPropReadOnlyEvent OnPropReadOnly;
    // A row's nested rows shown or hidden: the owner may give the pane the room they need.
    TNotifyEvent OnExpand;

    // Restores the splitter from the settings; owners call it once after placing the inspector.
    void Load();
    void Load(const std::vector<TListObjects> &objects);
    void Load(QObject *object, const QString &shown = QString(), const QString &hidden = QString());
    // The first object loaded, while it lives (null: none).
    QObject *Inspected() const { return m_objects.empty() ? nullptr : m_objects.front().data(); }
    // The common rows of the objects (null for none).
    std::unique_ptr<TMPropertyList> CreatePropertyList(const std::vector<TListObjects> &objects) const;

    QString ObjectName() const;
    int Count() const { return int(m_rows.size()); }
    TMPropertyItem *GetItem(int index) const;
    int GetOffset(int index) const;
    QString GetName(int index) const;
    // The row's name as the user reads it (translated by the owner's hook).
    QString ShownName(int index);
    // Whether the row's name was drawn cut at its last paint; a cut name shows whole in a tool tip.
    bool NameCut(int index) const { return m_cutNames.contains(index); }
    // The room the row's name has in its column (after its indent, its box and its comment's mark); a longer
    // name goes on in further lines, the row growing to hold them.
    int NameRoom(int index);
    QString GetValue(int index) const;
    TEditorAttributes GetType(int index) const;
    QString GetComment(TMPropertyItem *item);
    bool IsPropReadOnly(const TMPropertyItem *item) const;
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    // The visible row of a property path ("Font.Color"), or -1.
    int IndexOfPath(const QString &path) const;
    QString SelectedName() const { return m_selectedName; }
    // Sets a row's value from text; what the editor refuses is shown once and the value stays. True when set.
    bool SetValue(int index, const QString &text);
    // Takes the text typed into the row, as Enter does (true when nothing waits or it was taken); a refused
    // text stays in the editor for the user to mend.
    bool SaveValue();
    // Takes the typed text as the user leaves the row (another object, a reload, a save): a refused text is
    // told as Enter tells it and given up, the row showing its value again.
    bool CommitEdit();
    void Refresh();
    // Expands or collapses a row with nested rows and remembers it.
    void SetExpanded(int index, bool expanded);
    TMPropertyList *PropertyList() const { return m_list.get(); }
    TStringList *ReadOnlyList() const { return m_readOnly.get(); }

    // Geometry of the rows.
    // Where the names end, as shown: the wanted position kept inside the width.
    int SplitterPos() const;
    // The name column a row's name (as the user reads it) needs at that depth: bold, as some names are drawn.
    int NameColumnWidth(const QString &name, int depth = 0) const;
    // How wide the inspector must be to show a name column that wide whole beside a value column of its own.
    int WidthForNames(int namesWidth) const;
    // How wide the inspector must be to show the names of the rows it lists now whole.
    int WantedWidth() const { return WidthForNames(m_namesWidth); }
    // How wide the inspector must be to show its rows' names and their values whole, also while a value is being
    // picked (the editor adds a picture and a drop button beside the text); a value that would need more than the
    // most is left out (it shows whole in a tip).
    int WidthForNamesAndValues(int most = std::numeric_limits<int>::max()) const;
    void SetSplitterPos(int x);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    int GetRowHeight(int index) const;
    int GetHeightOnIndex(int n) const;
    int GetIndexOnHeight(int y) const;
    int EditOffset(int index) const;
    // Sets a resizable row's height (as a drag does) and remembers it.
    void SetRowHeight(int index, int height);

    // Inner controls.
    QScrollArea *Box() const { return m_box; }
    QWidget *PaintBox() const { return m_pb; }
    QPlainTextEdit *Memo() const { return m_memo; }
    QToolButton *EditBtn() const { return m_editBtn; }
    TListBoxForm *ListForm() const { return m_listForm; }

    // The user's operations: the "..." button (or Enter on a dialog row), the list button.
    void EditBtnClick();
    void ComboBtnClick();
    void ShowClassInfo();

    void BeforeDestruction() override;
    void SetParent(TWinControl *parent) override;

    // Paints every visible row (what the paint box shows) on a painter of the paint box's size.
    void PaintRows(QPainter &painter, const QRect &exposed);

protected:
    virtual void DoModify();
    virtual void DoPropReadOnly();
    virtual void DoItemTranslate(const QString &className, QString &name);
    virtual void DoDrawProperty(const QString &className, const QString &propName, QPainter &painter);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TInspectorPaintBox;
    struct TRow {
        TMPropertyItem *item;
        int depth;
    };
    void BuildRows();
    // Lays the rows out again when a value's lines changed a row's height.
    void RefitRows();
    int MeasureRowHeight(int index) const;
    // The height the row's name needs in its column, wrapped at its words, in the font it is drawn in.
    int NameHeight(int index, const QFontMetrics &fm);
    // What the name column holds beside the row's name: its indent, a box, the comment's mark.
    int NameAside(int index);
    // The font the owner's hook draws a row's name in, set on a painter of the caller's (one for all the rows).
    QFont NameFont(int index, QPainter &p);
    void ResizeStep();
    void AdjustControls();
    void DrawOneLine(QPainter &p, int index, bool selected);
    void DrawProperty(QPainter &p, const QRect &rect, int index, const QString &name, int nameIndent, int d,
                      const QString &propName);
    bool MemoKey(QKeyEvent *event);
    void PBMouseDown(QMouseEvent *event);
    void PBMouseMove(QMouseEvent *event);
    void PBMouseUp(QMouseEvent *event);
    void PBDblClick(QMouseEvent *event);
    void LBClick();
    void ToggleExpanded(int index);
    void ShowErrorOnce(std::exception_ptr e);
    QString SafeDisplayText(TMPropertyEditor *editor);
    // Puts the value into the in-place editor, which stands width wide and height high.
    void ShowInMemo(TMPropertyEditor *editor, int width, int height);
    QString SettingsKey(const TMPropertyItem *item, const char *what) const;
    std::unique_ptr<TSave> OpenSettings() const;
    void LoadExpand(TMPropertyList *list, TSave &save);
    void LoadHeight(TMPropertyList *list, TSave &save);
    void StoreExpand(const TMPropertyItem *item);
    void StoreHeight(const TMPropertyItem *item);
    TMPropertyEditor *EditorOf(int index) const;
    bool ObjectsAlive() const;
    // An inspected object was freed by its owner: its rows are dropped unread (a paint or a click meanwhile would
    // read the freed object), the editors kept until the next load (one of them may be what freed it).
    void ObjectGone();

    std::unique_ptr<TMPropertyList> m_list;
    std::unique_ptr<TMPropertyList> m_goneList;
    std::vector<QMetaObject::Connection> m_watched; // the inspected objects' ends
    std::vector<TRow> m_rows;
    std::vector<int> m_tops; // m_tops[i]: the top of row i; one more entry: the height of all rows
    QPointer<QObject> m_lastObject;
    std::vector<QPointer<QObject>> m_objects; // the inspected objects, gone when their owner frees them
    quint64 m_loads = 0;                      // counts the loads: an owner may reload from a change notice
    QPointer<QObject> m_control;
    TTask *m_task = nullptr;
    int m_itemIndex = -1;
    QString m_selectedName;
    int m_splitter = 0;     // where the user put the splitter; 0: none
    int m_namesWidth = 0;   // what the rows' longest name takes
    int m_measuredSplit = -1; // the name column the rows' heights were measured for
    int m_ownValuesWidth = 0; // what the widest value of a row with nested rows takes (the program's own text)
    int m_wordsWidth = 0;     // the name column the longest word of a name needs, at its row's indent
    std::vector<int> m_valueNeeds; // what each row's value takes whole: its lines, its picture or its editor
    int m_defaultRowHeight = 0;
    std::unique_ptr<TStringList> m_readOnly;
    QString m_saveKey;
    bool m_saveIni = true;
    int m_saveType = 0;
    int m_countItem = 16;
    TColor m_colorReadOnly = clBtnFace;
    int m_noPaint = 0;
    bool m_noRows = false;
    enum { dsNone, dsSplitter, dsHeight } m_drag = dsNone;
    int m_dragRow = -1;
    bool m_toggledOnDown = false;
    QElapsedTimer m_lastClick;
    QElapsedTimer m_listClosed;
    bool m_listJustClosed = false;
    QSet<QString> m_shownErrors;
    QSet<int> m_cutNames; // rows whose names the last paint cut
    QStringList m_pendingErrors;

    QScrollArea *m_box = nullptr;
    QWidget *m_panel = nullptr;
    QWidget *m_pb = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QWidget *m_editPanel = nullptr;
    QToolButton *m_editBtn = nullptr;
    TListBoxForm *m_listForm = nullptr;
    QString m_memoOriginal;
    QString m_memoWhole; // a value the read-only editor shows cut, to show whole where the pointer rests
    const TMPropertyItem *m_memoItem = nullptr; // the row whose value the in-place editor holds
};

// A dialog whose pane holds an inspector grows, and the pane with it, until the inspector shows its rows' names and
// values whole (as far as the screen allows): an object's pick caption is longer than any stored size foresees.
// A dialog already shown keeps its size and place: only the pane widens, into its neighbours.
void FitInspectorPane(TClassInspector *inspector, TControl *pane, TControl *dialog);

} // namespace kv
