#pragma once
// The task's data inspector control (object type 23), built on the grid pack's record inspector
// (platform/grid/DataInspector.h): the current record of one task data set as rows in folders. The task decides the
// rows and folders (BaseItems); each row takes its display settings from the data set's field description; the caption
// width, the open folders and the heights of resizable rows are remembered per user.
#include "platform/grid/DataInspector.h"
#include "controls/TaskGeometry.h"
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QPointer>

namespace kv {

class TTaskDataSet;
class TTaskField;

class TInspectorItemEnums : public QObject {
    Q_OBJECT
public:
    enum TInspectorItemType { iitField, iitFolder };
    Q_ENUM(TInspectorItemType)
};
using TInspectorItemType = TInspectorItemEnums::TInspectorItemType;

// One row of the inspector's design: a field, or a folder of further rows (nested by FK_ID).
class TInspectorItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ItemID WRITE SetItemID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(kv::TInspectorItemEnums::TInspectorItemType Type READ Type WRITE SetType)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
public:
    explicit TInspectorItem(TCollection *collection = nullptr) : TTaskCollectionItem(collection) {}
    int ItemID() const { return m_id; }
    void SetItemID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    TInspectorItemType Type() const { return m_type; }
    void SetType(TInspectorItemType v) { m_type = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }
    Q_INVOKABLE bool IsFK_IDStored() const { return m_fkId != 0; }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != TInspectorItemEnums::iitField; }

private:
    int m_id = 0;
    int m_fkId = 0;
    TInspectorItemType m_type = TInspectorItemEnums::iitField;
    QString m_caption;
    QString m_fieldName;
};

class TInspectorItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TInspectorItems(QObject *owner = nullptr);
    TInspectorItem *GetItem(int index) const { return static_cast<TInspectorItem *>(Items(index)); }
    // A new last item whose ID is the largest ID plus 1 (1 in an empty collection).
    TInspectorItem *AddItem(int fkId, int type, const QString &caption);
    // The first item showing exactly that field, or null.
    TInspectorItem *FindByFieldName(const QString &fieldName) const;
    TInspectorItem *FindByItemID(int id) const;
};

class TTaskDBInspectorDefaultOptions : public TTaskPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
public:
    explicit TTaskDBInspectorDefaultOptions(QObject *parent = nullptr) : TTaskPersistent(parent) {}
    // The default caption width as a fraction of the inspector's width; 0: none.
    double Width() const { return m_width; }
    void SetWidth(double v) { m_width = v; }
    Q_INVOKABLE bool IsWidthStored() const { return m_width != 0; }

private:
    double m_width = 0;
};

class TTaskDBInspector : public TDBDataInspectorEh, public ITaskDefaults, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(int PopupMenuID READ PopupMenuID WRITE SetPopupMenuID)
    Q_PROPERTY(kv::TInspectorItems *BaseItems READ BaseItems)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskDBInspectorDefaultOptions *DefaultOptions READ DefaultOptions)
    Q_PROPERTY(kv::TColor ColorReadOnly READ ColorReadOnly WRITE SetColorReadOnly)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnOpenDataSet", bool(OnOpenDataSet)}, {"OnDefaultChanged", bool(OnDefaultChanged)}});
    }
    QList<TBound> BoundProperties() const override
    {
        return {BoundOf("DataSetID", m_dataSetId, DataSource()), BoundOf("PopupMenuID", m_popupMenuId, PopupMenu())};
    }
    explicit TTaskDBInspector(TComponent *owner = nullptr);
    ~TTaskDBInspector() override;
    void BeforeDestruction() override;

    KV_TASK_GEOMETRY_STORED_TESTS
    void SetOID(int oid);
    int OID() const { return m_oid; }
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    int PopupMenuID() const { return m_popupMenuId; }
    void SetPopupMenuID(int v) { m_popupMenuId = v; }
    TInspectorItems *BaseItems() const { return m_baseItems; }
    TTaskEvents *Events() const { return m_events; }
    TTaskDBInspectorDefaultOptions *DefaultOptions() const { return m_defaultOptions; }
    TColor ColorReadOnly() const { return m_colorReadOnly; }
    void SetColorReadOnly(TColor v) { m_colorReadOnly = v; }
    Q_INVOKABLE bool IsPopupMenuIDStored() const { return m_popupMenuId != 0; }
    Q_INVOKABLE bool IsColorReadOnlyStored() const { return m_colorReadOnly != TColor(15066597); }

    QString SaveKey;
    int SaveType;
    bool Loaded = false;
    // The runner's command function, its open routine and its "defaults changed" notice.
    std::function<void(QObject *sender, const QString &function, bool &cancel)> CommandSink;
    std::function<void(TTaskDataSet *)> OnOpenDataSet;
    std::function<void(QObject *sender, int objectId, int flag)> OnDefaultChanged;
    const QList<QPointer<QWidget>> &EmbeddedControls() const { return m_embedded; }

    // The caption width: remembered, else the default fraction of the width, else 100.
    void Load();
    void SaveDefaultOptions(int flag);
    void RestoreDefaultOptions();
    bool SaveDefaults(int, int) override
    {
        SaveDefaultOptions(0);
        return true;
    }
    void RestoreDefaults(int, int) override { RestoreDefaultOptions(); }
    // Key of a row in the settings store.
    QString GetItemKey(const TInspectorItemEh *item) const;
    void SaveCellHeight(TInspectorItemEh *item);

protected:
    void DoExpandCollapsed(TInspectorItemEh *item) override;
    void DoCreateItem(TInspectorCollectionEh *items) override;
    void DoCalcCellColors(TField *field, bool focused, bool highlight, TFont *font, TBrush *brush) override;
    void DoDrawCaptionColor(TInspectorItemEh *item, bool highlight, TCanvas *canvas) override;
    void DoGanttValues(const QVariant &value, TGanttChartEh *chart) override;

private:
    void BuildItems(TInspectorCollectionEh *collection, TInspectorItemEh *parent, int key);
    void FreeEmbedded();
    TTaskDataSet *TaskDataSet() const;
    bool Remembering() const { return SaveType != 0 && Loaded; }

    TTaskDBInspectorDefaultOptions *m_defaultOptions;
    int m_oid = 0;
    int m_dataSetId = 0;
    TColor m_colorReadOnly = TColor(15066597);
    TInspectorItems *m_baseItems;
    TTaskEvents *m_events;
    QList<QPointer<QWidget>> m_embedded;
    int m_popupMenuId = 0;
};

} // namespace kv
