#pragma once
// Image lists: pictures of one fixed size addressed by index. Pictures are taken by name from the
// desktop's icon theme (a freely licensed theme installed with the program) and drawn when the
// theme lacks a name, so no picture is carried in the program itself.
#include "platform/core/Component.h"
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <functional>

namespace kv {

class TCanvas;

class TCustomImageList : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    explicit TCustomImageList(TComponent *owner = nullptr, int size = 16);
    ~TCustomImageList() override;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Changing the size clears the list, as the class library does.
    void SetWidth(int w);
    void SetHeight(int h);
    int Count() const { return int(m_entries.size()); }

    // Each returns the index of the new image.
    int Add(const QPixmap &pm);
    int AddIcon(const QIcon &icon);
    // Icon file bytes (ICO, PNG, BMP...); -1 when they are no picture.
    int AddIconData(const QByteArray &bytes);
    // The theme picture of that name, else a drawn stand-in (a tinted square with the first letter
    // of fallbackText, or of the name; no name draws it without looking in the themes). Themes: the desktop's, then Tango (installed with the
    // program), so that pictures show without a desktop session too. The picture is looked up and decoded
    // when first asked for: the program's lists hold hundreds, a window shows a few.
    int AddThemeIcon(const QString &themeName, const QString &fallbackText = QString());
    // True when the picture at index is a drawn stand-in, not a picture of a theme or a file.
    bool IsDrawn(int index) const { return HasImage(index) && Entry(index).drawn; }
    void Replace(int index, const QPixmap &pm);
    void Delete(int index);
    void Clear();

    // Index outside 0..Count-1: no picture (null pixmap / icon).
    QPixmap GetPixmap(int index, bool enabled = true) const;
    QIcon GetIcon(int index) const;
    bool HasImage(int index) const { return index >= 0 && index < m_entries.size(); }
    // Draws picture index at (x, y) of the canvas, greyed when not enabled.
    void Draw(TCanvas *canvas, int x, int y, int index, bool enabled = true) const;

    // Change link: controls drop their cached glyphs.
    void AddChangeLink(QObject *receiver, std::function<void()> fn);
    void RemoveChangeLink(QObject *receiver);
    // Moves held to list for a control: its free notification and change link (onChange) follow.
    static void Link(TCustomImageList *&held, TCustomImageList *list, TComponent *client, QObject *receiver,
                     std::function<void()> onChange);

signals:
    void Changed();

protected:
    void DoChange();

private:
    struct TEntry {
        QPixmap image;
        bool drawn = false;
        bool pending = false; // a theme picture not looked up yet: themeName and fallbackText say which
        QString themeName;
        QString fallbackText;
    };
    QPixmap Fit(const QPixmap &pm) const;
    int Append(TEntry entry);
    // the entry at a valid index, its theme picture looked up first when still pending
    const TEntry &Entry(int index) const;
    int m_width;
    int m_height;
    mutable QList<TEntry> m_entries;
    mutable QList<QIcon> m_icons; // made when first asked for; dropped at any change
    QList<QPair<QObject *, std::function<void()>>> m_links;
    int m_updating = 0;
};

class TImageList : public TCustomImageList {
    Q_OBJECT
public:
    explicit TImageList(TComponent *owner = nullptr, int size = 16) : TCustomImageList(owner, size) {}
};

// The icon theme the program's pictures come from when the desktop names none, and the fallback
// theme of every lookup. Called by AddThemeIcon; the program's start calls it too.
void UseIconThemes();

// A drawn picture for a name the icon theme lacks.
QPixmap DrawFallbackIcon(int size, const QString &text);

} // namespace kv
