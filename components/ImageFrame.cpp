/*
 * Shows and edits the picture of a database field, holding it twice: as raw bytes in m_stream and
 * decoded in m_image. Binding a field or loading a file fills both, and saving to the field writes
 * the raw bytes, so a loaded file reaches the database without being encoded again. ActionsUpdate
 * recomputes which commands are enabled after these changes. The dialog hosts the frame modally
 * and, on OK, puts the data set into edit state if needed, stores the bytes and posts.
 */
#include "components/ImageFrame.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/ToolBar.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <memory>

namespace kv {

namespace {

// The order of the entries matters: index 1 is jpg and 2 is bmp, as FilterIndexOf and SaveToFile
// assume.
const QString &PictureFilter()
{
    static const QString f = QStringLiteral("Формат (*.jpg)|*.jpg|Формат (*.bmp)|*.bmp");
    return f;
}

} // namespace

QString AskFileName(bool save, const QString &filter, int *filterIndex)
{
    std::unique_ptr<TOpenDialog> dlg(save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
    dlg->SetFilter(filter);
    dlg->SetInitialDir(QDir::currentPath());
    if (filterIndex)
        dlg->SetFilterIndex(*filterIndex);
    if (!dlg->Execute())
        return QString();
    // Written back after acceptance, so a cancelled dialog leaves the caller's index as it was.
    if (filterIndex)
        *filterIndex = dlg->FilterIndex();
    return dlg->FileName();
}

QByteArray ReadFileBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    return f.readAll();
}

void WriteFileBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    // write() may just fill the buffer of QFile; the flush brings out errors such as a full disk.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
}

// ---- TImageFrame ----

TImageFrame::TImageFrame(TComponent *owner) : TMFrame(owner)
{
    m_image = new TImage(this);
    SetupControl(m_image, QStringLiteral("Image"), this, alClient);
    m_image->SetCenter(true);
    m_image->SetProportional(true);
    m_image->SetStretch(true);

    const TFileCommands c = CreateFileCommands(
        this, [this](QObject *) { LoadFromFile(); }, [this](QObject *) { SaveToFile(); },
        [this](QObject *) { Clear(); }, [this](QObject *) { ActionsUpdate(); });
    m_actions = c.List;
    LoadAction = c.Load;
    SaveAction = c.Save;
    DeleteAction = c.Delete;
    m_toolBar = c.Bar;
    ActionsUpdate();
}

TImageFrame::~TImageFrame() = default;

int TImageFrame::FilterIndexOf(const QByteArray &bytes)
{
    // The cast is needed because char may be signed, and 0xFF would then compare as -1.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8)
        return 1;
    if (bytes.startsWith("BM"))
        return 2;
    return 0;
}

// With a null field the shown picture and its bytes stay; Load and Delete become disabled, while
// Save to a file still works.
void TImageFrame::SetField(TField *field)
{
    m_field = field;
    if (field) {
        TDataSet *ds = field->DataSet();
        if (!ds)
            throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(field->FieldName()));
        QByteArray bytes = ds->CreateBlobStream(field, bmRead)->readAll();
        m_image->Picture()->LoadFromData(bytes);
        m_stream = std::move(bytes);
        m_image->Repaint();
    }
    ActionsUpdate();
}

bool TImageFrame::SaveToField()
{
    if (!m_field)
        throw EDatabaseError(QStringLiteral("No field"));
    // Blob fields read from a buffer over m_stream; other field types are written through a blob
    // stream of the data set.
    if (auto *blob = qobject_cast<TBlobField *>(m_field.data())) {
        QBuffer buf(&m_stream);
        buf.open(QIODevice::ReadOnly);
        blob->LoadFromStream(buf);
    } else {
        auto out = m_field->DataSet()->CreateBlobStream(m_field, bmWrite);
        out->write(m_stream);
        out->close();
    }
    return true;
}

void TImageFrame::LoadFromFile()
{
    const QString name = AskFileName(false, PictureFilter());
    if (name.isEmpty())
        return;
    QByteArray bytes = ReadFileBytes(name);
    // A file that is no picture leaves the current one in place.
    m_image->Picture()->LoadFromData(bytes);
    m_stream = std::move(bytes);
    m_image->Repaint();
    ActionsUpdate();
}

void TImageFrame::SaveToFile()
{
    // Bytes starting with FF D8 give preset 1. If the user keeps jpg, they are written unchanged,
    // with no second JPEG loss; if bmp is picked, chosen becomes 2 and the decoded picture is
    // encoded anew.
    const int preset = FilterIndexOf(m_stream);
    int chosen = preset;
    QString name = AskFileName(true, PictureFilter(), &chosen);
    if (name.isEmpty())
        return;
    const QString ext = chosen == 1 ? QStringLiteral("jpg") : QStringLiteral("bmp");
    // With jpg chosen, "photo" becomes "photo.jpg", while "photo.JPG" stays because case is
    // ignored.
    if (!name.contains(QLatin1Char('.') + ext, Qt::CaseInsensitive))
        name += QStringLiteral(".%1").arg(ext);
    if (chosen == preset)
        WriteFileBytes(name, m_stream);
    else
        m_image->Picture()->SaveToFile(name, chosen == 1 ? "JPG" : "BMP");
}

// Changes the frame alone; the field keeps its content until SaveToField.
void TImageFrame::Clear()
{
    m_stream = QByteArray();
    m_image->Picture()->LoadFromData(m_stream);
    m_image->Repaint();
    ActionsUpdate();
}

void TImageFrame::ActionsUpdate()
{
    // A field of a data set that cannot be changed counts as read-only too.
    const bool writable = m_field && m_field->CanModify();
    SaveAction->SetEnabled(!m_image->Picture()->Image().isNull());
    DeleteAction->SetEnabled(SaveAction->Enabled() && writable);
    LoadAction->SetEnabled(writable);
}

// ---- TImageDialog ----

TImageDialog::TImageDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("ImageDialog"));
    SetCaption(QStringLiteral("Редактор"));
    SetTag(1111);
    SetBorderStyle(bsSizeable);
    OKButton->SetCaption(QStringLiteral("Сохранить"));
}

bool TImageDialog::EditField(TField *field)
{
    if (!field)
        return false;
    Load();
    // Frees the frame on each way out, exceptions included. It refers to m_frame itself, so it
    // sees the frame created after it and leaves Frame() null.
    struct FrameGuard {
        TImageFrame *&frame;
        ~FrameGuard()
        {
            if (frame)
                Free(frame);
            frame = nullptr;
        }
    } guard{m_frame};
    m_frame = new TImageFrame(this);
    SetupControl(m_frame, QStringLiteral("Image"), this, alClient);
    m_frame->SetField(field);
    if (ShowModal() != mrOk)
        return false;
    TDataSet *ds = field->DataSet();
    // A record already being edited or inserted keeps its state and is posted with the new
    // picture. The data set is not null here, as SetField throws without one.
    if (ds->State() == dsBrowse)
        ds->Edit();
    m_frame->SaveToField();
    ds->Post();
    return true;
}

} // namespace kv
