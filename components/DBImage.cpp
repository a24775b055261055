/*
 * Shows the picture stored in a blob field and lets the user open it in an editor. A
 * TFieldDataLink holds the source and field name and calls ShowField when the data changes;
 * ShowField reads the blob and hands its bytes to the TImage. The tool bar, the action and the
 * image are built by BuildParts when the control first gets a parent, so the property setters
 * store their value and pass it on once the part exists.
 */
#include "components/DBImage.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/ImageFrame.h"
#include "components/ToolBar.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"

#include <QPainter>
#include <QPixmap>

namespace kv {

TCustomImageList *CreateEditDotsImages(TComponent *owner)
{
    auto *images = new TCustomImageList(owner, 8);
    images->SetWidth(8);
    images->SetHeight(8);
    QPixmap pm(8, 8);
    pm.fill(Qt::transparent);
    {
        // The painter must end with this block: a pixmap may not be copied into the list while a
        // painter is still active on it.
        QPainter painter(&pm);
        TCanvas canvas(&painter);
        canvas.Brush()->SetColor(clGreen);
        // DrawDot paints 2 × 2 pixels from y = 3, so x = 0, 3 and 6 cover columns 0-1, 3-4 and
        // 6-7: three dots with one-pixel gaps across the full width of 8.
        for (int x : {0, 3, 6})
            DrawDot(&canvas, x);
    }
    images->Add(pm);
    return images;
}

TMDBImage::TMDBImage(TComponent *owner) : TControlT<QWidget>(owner), m_link(new TFieldDataLink)
{
    m_link->SetControl(this);
    m_link->OnDataChange = [this](TFieldDataLink *) { ShowField(); };
    SetBounds(Left(), Top(), 250, 200);
}

TMDBImage::~TMDBImage() = default;

TDataSource *TMDBImage::DataSource() const
{
    return m_link->DataSource();
}

void TMDBImage::SetDataSource(TDataSource *ds)
{
    // While the component is loading, a source the link reports as fixed is not replaced by the
    // one being read.
    if (m_link->DataSourceFixed() && (ComponentState() & csLoading))
        return;
    m_link->SetDataSource(ds);
    if (ds)
        ds->FreeNotification(this);
}

QString TMDBImage::DataField() const
{
    return m_link->FieldName();
}

void TMDBImage::SetDataField(const QString &name)
{
    if (m_link->FieldName() != name)
        m_link->SetFieldName(name);
}

void TMDBImage::SetEditPanel(bool v)
{
    m_editPanel = v;
    if (m_toolBar)
        m_toolBar->SetParent(v ? this : nullptr);
}

void TMDBImage::SetProportional(bool v)
{
    m_proportional = v;
    if (m_image)
        m_image->SetProportional(v);
}

void TMDBImage::SetStretch(bool v)
{
    m_stretch = v;
    if (m_image)
        m_image->SetStretch(v);
}

void TMDBImage::SetCenter(bool v)
{
    m_center = v;
    if (m_image)
        m_image->SetCenter(v);
}

void TMDBImage::SetParent(TWinControl *parent)
{
    TControlT<QWidget>::SetParent(parent);
    // The tool bar pointer doubles as the "already built" mark, so a later change of parent keeps
    // the existing parts.
    if (parent && !m_toolBar)
        BuildParts();
}

void TMDBImage::Notification(TComponent *component, TOperation operation)
{
    TControlT<QWidget>::Notification(component, operation);
    if (operation == opRemove && component && component == m_link->DataSource())
        m_link->SetDataSource(nullptr);
}

void TMDBImage::KeyDown(int &key, TShiftState shift)
{
    TControlT<QWidget>::KeyDown(key, shift);
    if (key == vkF1 + 3 && !(shift & (ssShift | ssCtrl | ssAlt)))
        EditActionExecute();
}

void TMDBImage::EditActionExecute()
{
    auto *dlg = Create<TImageDialog>(this);
    // Frees the dialog on leaving the method, also when EditField throws.
    struct Guard {
        TImageDialog *d;
        ~Guard() { Free(d); }
    } guard{dlg};
    dlg->EditField(m_link->Field());
}

void TMDBImage::BuildParts()
{
    m_editAction = CreateAction(this, QStringLiteral("EditAction"), QString(), nullptr,
                                [this](QObject *) { EditActionExecute(); }, 0, QStringLiteral("Редактор (F4)"));

    m_toolBar = new TMToolBar(this);
    m_toolBar->SetName(QStringLiteral("ToolBar"));
    m_toolBar->SetAlign(alRight);
    m_toolBar->SetEdgeBorders(TEdgeBorders());

    m_images = CreateEditDotsImages(this);
    m_toolBar->SetImages(m_images);
    m_toolBar->AddToolButton(m_editAction, nullptr, tbsButton);
    m_toolBar->SetButtonWidth(15);
    m_toolBar->SetButtonHeight(15);
    m_toolBar->SetWidth(15);
    if (m_editPanel)
        m_toolBar->SetParent(this);

    m_image = new TImage(this);
    SetupControl(m_image, QStringLiteral("Image"), this, alClient);
    m_image->SetCenter(m_center);
    m_image->SetStretch(m_stretch);
    m_image->SetProportional(m_proportional);
    ShowField();
}

void TMDBImage::ShowField()
{
    // Before the parts exist, or while no field is bound, there is nothing to read and the image
    // stays as it is.
    if (!m_image || !m_link->DataSet() || !m_link->Field())
        return;
    TPicture *pic = m_image->Picture();
    QByteArray bytes;
    {
        auto stream = m_link->DataSet()->CreateBlobStream(m_link->Field(), bmRead);
        bytes = stream->readAll();
    }
    // A damaged picture must not leave the previous record's picture on screen.
    pic->Clear();
    m_image->update();
    pic->LoadFromData(bytes);
    m_image->update();
}

} // namespace kv
