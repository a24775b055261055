#pragma once
// A picture held in a blob field of a data set, with a small edit bar at its right edge.
#include "platform/ui/ControlProps.h"
#include "platform/ui/Controls.h"

#include <QString>
#include <memory>

namespace kv {

class TAction;
class TCustomImageList;
class TDataSource;
class TFieldDataLink;
class TImage;
class TMToolBar;

// The 8 x 8 list of the edit bars of data-aware controls: three green dots, their own mask.
TCustomImageList *CreateEditDotsImages(TComponent *owner);

class TMDBImage : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool EditPanel READ EditPanel WRITE SetEditPanel)
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    KV_P_Align
    KV_P_Visible

public:
    explicit TMDBImage(TComponent *owner = nullptr);
    ~TMDBImage() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *ds);
    QString DataField() const;
    void SetDataField(const QString &name);
    bool EditPanel() const { return m_editPanel; }
    void SetEditPanel(bool v);
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool v);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool v);
    bool Center() const { return m_center; }
    void SetCenter(bool v);

    // The parts built on first parenting (null before).
    TImage *Image() const { return m_image; }
    TMToolBar *ToolBar() const { return m_toolBar; }
    TAction *EditAction() const { return m_editAction; }
    TFieldDataLink *DataLink() const { return m_link.get(); }

    void SetParent(TWinControl *parent) override;
    void Notification(TComponent *component, TOperation operation) override;
    // F4 without Shift, Ctrl or Alt opens the editor.
    void KeyDown(int &key, TShiftState shift) override;
    // Edits the field's picture in the picture editor.
    void EditActionExecute();

private:
    void BuildParts();
    void ShowField();

    std::unique_ptr<TFieldDataLink> m_link;
    TAction *m_editAction = nullptr;
    TMToolBar *m_toolBar = nullptr;
    TCustomImageList *m_images = nullptr;
    TImage *m_image = nullptr;
    bool m_editPanel = true, m_proportional = true, m_stretch = false, m_center = true;
};

} // namespace kv
