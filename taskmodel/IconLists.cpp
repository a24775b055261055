/*
 * Keeps icon lists as Base64 text and turns them into images, ".ico" files and library files. The
 * text held by the items is the stored state; the decoded images are a copy that only UpdateImages
 * refreshes, so it has to run after a change before Images is read. Adding, deleting and loading
 * icons end in DoChange, which passes through the callback set by TImageListItems::Notify to the
 * collection's own listener. The plain setters report nothing. Input from files is checked before
 * the stored icons are touched.
 */
#include "taskmodel/IconLists.h"

#include "platform/core/SafeFiles.h"
#include "taskmodel/IconData.h"

#include "foundation/Serializer.h"
#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <QFile>

namespace kv {

namespace {

// Borrowed pointer: nothing here deletes it, so the installed list has to stay alive until another
// pointer or null replaces it.
const TIconImages *g_sharedImages = nullptr;

QByteArray readFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удается открыть файл \"%1\": %2").arg(fileName, file.errorString()));
    return file.readAll();
}

void writeFileBytes(const QString &fileName, const QByteArray &bytes)
{
    QString error;
    if (!WriteFileNoLinks(fileName, bytes, &error))
        throw EFileError(QStringLiteral("Не удается записать файл \"%1\": %2").arg(fileName, error));
}

} // namespace

void SetSharedImageList(const TIconImages *images) { g_sharedImages = images; }
const TIconImages *SharedImageList() { return g_sharedImages; }

// ---- icons

TImageItem::TImageItem(TCollection *collection) : TTaskCollectionItem(collection) {}

// The item class given here decides what TCollection::Add creates; the unchecked casts in GetItem
// and Add rely on it being TImageItem.
TImageItems::TImageItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TImageItem>(), owner) {}

// ---- one list

TImageListItem::TImageListItem(TCollection *collection)
    : TTaskCollectionItem(collection), m_items(new TImageItems(this))
{
}

// Only tells the listener. Images is not rebuilt here.
void TImageListItem::DoChange()
{
    if (m_onChange)
        m_onChange(this);
}

void TImageListItem::UpdateImages()
{
    m_images.Images.clear();
    // sizes come from texts: an icon is at most 256 px a side (an ICO entry cannot say more), so a
    // hostile text cannot make every picture a gigabyte
    m_images.Width = std::clamp(m_width, 1, 256);
    // A stored height of 0 becomes 1 and one of 1000 becomes 256; m_width and m_height themselves
    // keep their values.
    m_images.Height = std::clamp(m_height, 1, 256);
    for (int i = 0; i < m_items->Count(); ++i) {
        QImage image;
        try {
            // an entry larger than the list is refused before it is decoded
            image = DecodeIcon(DecodeIconBase64(m_items->GetItem(i)->Data()), std::max(m_images.Width, m_images.Height));
            // The decoding limit is the longer side of the list, so an icon of another shape can
            // still arrive here. In a 32x16 list the limit is 32: a 32x32 icon is decoded and then
            // squeezed to 32x16, without keeping its proportions.
            if (image.size() != QSize(m_images.Width, m_images.Height))
                image = image.scaled(m_images.Width, m_images.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } catch (const EInvalidGraphic &) {
            image = QImage(); // keeps the positions of the following icons
        }
        m_images.Images.append(image);
    }
}

// Every check comes before the item is added or replaced, so a refusal or an exception leaves the
// list unchanged.
bool TImageListItem::AddIconFile(const QString &fileName, int index)
{
    const QByteArray bytes = readFileBytes(fileName);
    const TIconSize size = ReadIconSize(bytes); // EInvalidGraphic for a file that is no icon
    // Height is compared first and returns at once, so an icon wrong in both directions gives one
    // message, not two.
    if (size.Height != m_height) {
        Notify(NotifyKind::Error,
               QStringLiteral("Высота загружаемой иконки (%1) отличается от указанной в настройках списка (%2)")
                   .arg(size.Height).arg(m_height),
               QStringLiteral("Внимание"));
        return false;
    }
    if (size.Width != m_width) {
        Notify(NotifyKind::Error,
               QStringLiteral("Ширина загружаемой иконки (%1) отличается от указанной в настройках списка (%2)")
                   .arg(size.Width).arg(m_width),
               QStringLiteral("Внимание"));
        return false;
    }
    // The image is thrown away; the call is a test. ReadIconSize gives only the size, and an entry
    // with a fitting size may still fail to decode.
    DecodeIcon(bytes, std::clamp(std::max(m_width, m_height), 1, 256)); // EInvalidGraphic for an entry that is none, or larger
    TImageItem *item = index == -1 ? m_items->Add() : m_items->GetItem(index);
    // The bytes of the whole file are stored, not the decoded image, so SaveIconToFile can write
    // an ".ico" file again.
    item->SetData(EncodeIconBase64(bytes));
    DoChange();
    return true;
}

void TImageListItem::SaveIconToFile(const QString &fileName, int index) const
{
    // An index outside the list is ignored and no file is written.
    if (index < 0 || index >= m_items->Count())
        return;
    writeFileBytes(fileName, DecodeIconBase64(m_items->GetItem(index)->Data()));
}

void TImageListItem::DeleteIcon(int index)
{
    m_items->Delete(index);
    DoChange();
}

QString TImageListItem::GetCaption() const
{
    // The name is filled in last, so a "%1" inside it is not taken for a place marker. ID 3, size
    // 16x16 and name Main give "3 - (16x16) Main".
    return QStringLiteral("%1 - (%2x%3) %4").arg(m_id).arg(m_width).arg(m_height).arg(m_name);
}

void TImageListItem::SaveToFile(const QString &fileName) const
{
    // ID is left out of the property names, because it belongs to the collection the list stands
    // in and not to the library file.
    const QString text = ObjectToText(const_cast<TImageListItem *>(this), QStringLiteral("ImageItems;Width;Height;Name"), 0);
    writeFileBytes(fileName, text.toUtf8());
}

void TImageListItem::LoadFromFile(const QString &fileName)
{
    // read whole into a list of its own first: a damaged file leaves this list as it was
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удается открыть файл \"%1\": %2").arg(fileName, file.errorString()));
    // Checked before readAll, so an oversized file is not brought into memory. The shift by 20
    // turns the limit of 67108864 bytes back into 64 for the message.
    if (file.size() > MaxIconLibrarySize)
        throw EFileError(QStringLiteral("Файл \"%1\" больше %2 МБ").arg(fileName).arg(MaxIconLibrarySize >> 20));
    const QString text = TStrings::DecodeFileText(file.readAll(), fileName);
    // Builds the exception without raising it; each caller throws the result.
    auto damaged = [&fileName](const QString &why) {
        return EFileError(QStringLiteral("Файл библиотеки иконок \"%1\" поврежден: %2").arg(fileName, why));
    };
    const QString open = QStringLiteral("<TImageListItem>");
    const QString close = QStringLiteral("</TImageListItem>");
    const qsizetype begin = text.indexOf(open);
    if (begin < 0)
        throw damaged(QStringLiteral("нет элемента <TImageListItem>"));
    // The search starts behind the opening tag, so a closing tag standing earlier in the text does
    // not count.
    if (text.indexOf(close, begin + open.size()) < 0)
        throw damaged(QStringLiteral("файл кончается до </TImageListItem>"));
    // Nobody listens to this collection, so filling it reports no change of the real list.
    TImageListItems scratch;
    TImageListItem *read = scratch.Add();
    ObjectFromText(read, text);
    // The same range UpdateImages clamps to, but here a size such as 0x16 is refused instead of
    // corrected.
    if (read->Width() < 1 || read->Width() > 256 || read->Height() < 1 || read->Height() > 256)
        throw damaged(QStringLiteral("размер иконок %1x%2").arg(read->Width()).arg(read->Height()));
    for (int i = 0; i < read->ImageItems()->Count(); ++i) {
        QByteArray data = read->ImageItems()->GetItem(i)->Data().toLatin1();
        // The encoder breaks its text into lines, and the strict decoding below would take CR and
        // LF for errors.
        data.removeIf([](char c) { return c == '\r' || c == '\n'; });
        const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        // Only the Base64 form is tested. Bytes that are valid Base64 but no icon are accepted and
        // become a null image in UpdateImages.
        if (data.isEmpty() || !decoded)
            throw damaged(QStringLiteral("иконка № %1 пуста или не в Base64").arg(i));
    }
    // No check follows from here on. The ID stays as it was, so objects that name this list by ID
    // still find it.
    m_width = read->Width();
    m_height = read->Height();
    m_name = read->Name();
    m_items->Clear();
    for (int i = 0; i < read->ImageItems()->Count(); ++i)
        m_items->Add()->SetData(read->ImageItems()->GetItem(i)->Data());
    DoChange();
}

// ---- the lists

TImageListItems::TImageListItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TImageListItem>(), owner) {}

void TImageListItems::Notify(TCollectionItem *item, TCollectionNotification action)
{
    // The base class handles the notification first; then an added list gets a callback that
    // forwards its changes to this collection.
    TTaskCollection::Notify(item, action);
    if (action == cnAdded)
        if (auto *list = qobject_cast<TImageListItem *>(item))
            list->SetOnChange([this](TImageListItem *changed) { DoChange(changed); });
}

TImageListItem *TImageListItems::AddList(const QString &name, int width, int height)
{
    // Found before Add, so the new list does not take part. IDs 2 and 5 give 6; an empty
    // collection gives 1.
    int maxId = 0;
    for (int i = 0; i < Count(); ++i)
        maxId = std::max(maxId, GetItem(i)->ID());
    TImageListItem *item = Add();
    item->SetID(maxId + 1);
    item->SetName(name);
    item->SetWidth(width);
    item->SetHeight(height);
    // Reported only now, so the listener sees the list with its ID, name and size set.
    DoChange(item);
    return item;
}

void TImageListItems::DeleteList(TImageListItem *item)
{
    // The listener is told before the deletion, while the pointer it receives still refers to an
    // existing list.
    DoChange(item);
    Delete(item->Index());
}

TImageListItem *TImageListItems::FindByID(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ID() == id)
            return GetItem(i);
    return nullptr;
}

} // namespace kv
