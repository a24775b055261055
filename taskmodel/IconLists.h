#pragma once
// The task's own icon lists: each list has an ID that task objects name (ImageListID), a size and its
// icons as Base64 text, so that a task moved to another database keeps them. An icon library file
// (".ikvn") holds one whole list.
#include "taskmodel/TaskBases.h"

#include <QImage>
#include <QList>
#include <functional>

namespace kv {

class TImageListItem;

// The largest icon library file read.
constexpr qint64 MaxIconLibrarySize = qint64(64) << 20;

// Decoded icons of one list, in icon order (a null image where an icon cannot be decoded, so that
// positions stay those of the icons).
struct TIconImages {
    int Width = 16;
    int Height = 16;
    QList<QImage> Images;
};

// The program's shared 16-pixel list, which GetImageList answers for an unknown ID. The image-list
// module of the program installs it; none until then.
void SetSharedImageList(const TIconImages *images);
const TIconImages *SharedImageList();

class TImageItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Data READ Data WRITE SetData)
public:
    Q_INVOKABLE explicit TImageItem(TCollection *collection = nullptr);
    QString Data() const { return m_data; }
    void SetData(const QString &v) { m_data = v; }

private:
    QString m_data;
};

class TImageItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TImageItems(QObject *owner = nullptr);
    TImageItem *GetItem(int index) const { return static_cast<TImageItem *>(Items(index)); }
    TImageItem *Add() { return static_cast<TImageItem *>(TCollection::Add()); }
};

using TImageListChange = std::function<void(TImageListItem *item)>;

class TImageListItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(kv::TImageItems *ImageItems READ ImageItems)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
public:
    Q_INVOKABLE explicit TImageListItem(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    TImageItems *ImageItems() const { return m_items; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Height() const { return m_height; }
    void SetHeight(int v) { m_height = v; }
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }

    const TIconImages &Images() const { return m_images; }
    void SetOnChange(TImageListChange fn) { m_onChange = std::move(fn); }

    // Rebuilds Images from the icons.
    void UpdateImages();
    // Adds (index -1) or replaces the icon from an ".ico" file; a size that differs from the list's is
    // reported and refused (false). A file that is no icon raises EInvalidGraphic.
    bool AddIconFile(const QString &fileName, int index);
    void SaveIconToFile(const QString &fileName, int index) const;
    void DeleteIcon(int index);
    QString GetCaption() const;
    // Icon library file: the list's icons, size and name as serializer text.
    void SaveToFile(const QString &fileName) const;
    // Reads the whole file into a list of its own and takes its size, name and icons only when nothing
    // was wrong; a damaged file (no whole TImageListItem element, a size outside 1..256, an icon that is
    // no Base64) raises EFileError and leaves the list as it was.
    void LoadFromFile(const QString &fileName);

    void DoChange();

private:
    int m_id = 0;
    TImageItems *m_items;
    int m_width = 16;
    int m_height = 16;
    QString m_name;
    TIconImages m_images;
    TImageListChange m_onChange;
};

class TImageListItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TImageListItems(QObject *owner = nullptr);
    TImageListItem *GetItem(int index) const { return static_cast<TImageListItem *>(Items(index)); }
    TImageListItem *Add() { return static_cast<TImageListItem *>(TCollection::Add()); }

    // A new list with the next ID (IDs below 1 count as 0), the name and the size.
    TImageListItem *AddList(const QString &name, int width, int height);
    void DeleteList(TImageListItem *item);
    // The first list with that ID, or null.
    TImageListItem *FindByID(int id) const;

    void SetOnChange(TImageListChange fn) { m_onChange = std::move(fn); }
    void DoChange(TImageListItem *item)
    {
        if (m_onChange)
            m_onChange(item);
    }

protected:
    void Notify(TCollectionItem *item, TCollectionNotification action) override;

private:
    TImageListChange m_onChange;
};

} // namespace kv
