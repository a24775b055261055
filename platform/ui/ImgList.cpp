#include "platform/ui/ImgList.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Graphics.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QApplication>
#include <algorithm>

#include <mutex>

namespace kv {

TCustomImageList::TCustomImageList(TComponent *owner, int size)
    : QObject(nullptr), TComponent(this, owner), m_width(size), m_height(size)
{
}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetWidth(int w)
{
    if (w == m_width || w <= 0)
        return;
    // Stored pictures were fitted to the old size, so they are discarded. Set the size before
    // adding pictures.
    m_width = w;
    Clear();
}

void TCustomImageList::SetHeight(int h)
{
    if (h == m_height || h <= 0)
        return;
    m_height = h;
    Clear();
}

// Scales up or down while keeping proportions, so a result may be smaller than the list's size in
// one direction: 32 x 16 in a 16 x 16 list becomes 16 x 8.
QPixmap TCustomImageList::Fit(const QPixmap &pm) const
{
    if (pm.isNull() || (pm.width() == m_width && pm.height() == m_height))
        return pm;
    return pm.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

int TCustomImageList::Append(TEntry entry)
{
    m_entries.append(std::move(entry));
    // Listeners run before the caller receives the new index.
    DoChange();
    return int(m_entries.size()) - 1;
}

int TCustomImageList::Add(const QPixmap &pm)
{
    TEntry entry;
    entry.image = Fit(pm);
    return Append(std::move(entry));
}

int TCustomImageList::AddIcon(const QIcon &icon) { return Add(icon.pixmap(m_width, m_height)); }

int TCustomImageList::AddIconData(const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Icon files hold several sizes: take the one nearest the list's size. An entry larger than an icon
    // can be (or than the list, when that is larger) is passed over by its header, never decoded.
    const int maxSide = std::max({256, m_width, m_height});
    QImage best;
    do {
        const QSize size = reader.size();
        // In a do-while loop, continue goes to the condition, so this still advances to the next
        // image.
        if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
            continue;
        QImage img = reader.read();
        if (img.isNull())
            break;
        // Only widths are compared, and the earlier image wins a tie. For a list of width 16,
        // images of 32, 16 and 48 differ by 16, 0 and 32, so the second is taken.
        if (best.isNull() || std::abs(img.width() - m_width) < std::abs(best.width() - m_width))
            best = img;
    } while (reader.jumpToNextImage());
    if (best.isNull())
        return -1;
    return Add(QPixmap::fromImage(best));
}

// Draws a rounded tile with the text's first letter, or a plain tile when the text is blank. The
// cache has no lock and holds pixmaps, so call this on the GUI thread.
QPixmap DrawFallbackIcon(int size, const QString &text)
{
    // The program's lists draw hundreds of stand-ins from a few texts at start-up: each one once.
    static QHash<QPair<int, QString>, QPixmap> drawn;
    const QPair<int, QString> key(size, text);
    if (auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A stable tint per text so different names look different.
    const QByteArray h = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    // The first hash byte, 0 to 255, is spread over the hues: 128 gives 180 and 255 gives 358,
    // below the limit of 360. MD5 gives the same tint in every run, which Qt's seeded qHash would
    // not.
    const QColor tint = QColor::fromHsv(int(quint8(h[0])) * 360 / 256, 140, 200);
    p.setBrush(tint);
    p.setPen(tint.darker(150));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    const QString letter = text.trimmed().left(1).toUpper();
    if (!letter.isEmpty()) {
        QFont f;
        // At size 16 the letter is 10 pixels high; the minimum of 6 takes effect for sizes below
        // 9.
        f.setPixelSize(std::max(6, size * 2 / 3));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    }
    p.end();
    drawn.insert(key, pm);
    return pm;
}

void UseIconThemes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // without a desktop platform Qt looks only in its resources: add the system's icon folders
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        const QString tango = QStringLiteral("Tango");
        // A theme already chosen by the desktop is kept; an empty name or the bare hicolor theme
        // is replaced. The fallback theme is set in either case.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(tango);
        QIcon::setFallbackThemeName(tango);
    });
}

// Stores only the names, so filling a list costs no theme search. Entry does that on first use.
int TCustomImageList::AddThemeIcon(const QString &themeName, const QString &fallbackText)
{
    TEntry entry;
    entry.pending = true;
    entry.themeName = themeName;
    entry.fallbackText = fallbackText;
    return Append(std::move(entry));
}

// Resolves a pending entry once and keeps the result, without a change notice because the list's
// content is logically the same. The index is not checked here; callers test HasImage first. The
// reference holds only until the list is changed.
const TCustomImageList::TEntry &TCustomImageList::Entry(int index) const
{
    TEntry &entry = m_entries[index];
    if (!entry.pending)
        return entry;
    QPixmap pm;
    if (!entry.themeName.isEmpty()) { // no name: no theme holds it, the stand-in without a search
        UseIconThemes();
        const QIcon icon = QIcon::fromTheme(entry.themeName);
        if (!icon.isNull())
            pm = icon.pixmap(m_width, m_height);
    }
    entry.drawn = pm.isNull();
    if (entry.drawn)
        pm = DrawFallbackIcon(std::min(m_width, m_height),
                              entry.fallbackText.isEmpty() ? entry.themeName : entry.fallbackText);
    entry.image = Fit(pm);
    entry.pending = false;
    entry.themeName.clear();
    entry.fallbackText.clear();
    return entry;
}

void TCustomImageList::Replace(int index, const QPixmap &pm)
{
    if (!HasImage(index))
        throw EListError(QStringLiteral("Invalid image index %1").arg(index));
    // Resetting the whole entry also drops a pending theme name; otherwise Entry would later
    // overwrite the new picture.
    m_entries[index] = TEntry{};
    m_entries[index].image = Fit(pm);
    DoChange();
}

void TCustomImageList::Delete(int index)
{
    if (!HasImage(index))
        throw EListError(QStringLiteral("Invalid image index %1").arg(index));
    // Later pictures move down by one index, so indexes held elsewhere must be adjusted.
    m_entries.removeAt(index);
    DoChange();
}

void TCustomImageList::Clear()
{
    m_entries.clear();
    DoChange();
}

QPixmap TCustomImageList::GetPixmap(int index, bool enabled) const
{
    if (!HasImage(index))
        return QPixmap();
    const QPixmap &image = Entry(index).image;
    if (enabled)
        return image;
    QStyleOption opt;
    // The greyed version is generated by the application style on every call and is not cached.
    return QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &opt);
}

QIcon TCustomImageList::GetIcon(int index) const
{
    if (!HasImage(index))
        return QIcon();
    // one icon a picture, shared by every node and button that shows it
    if (m_icons.size() != m_entries.size())
        m_icons.resize(m_entries.size());
    QIcon &icon = m_icons[index];
    // Built on first request and kept by index until DoChange empties the cache.
    if (icon.isNull())
        icon = QIcon(Entry(index).image);
    return icon;
}

void TCustomImageList::Draw(TCanvas *canvas, int x, int y, int index, bool enabled) const
{
    if (canvas && HasImage(index))
        canvas->Draw(x, y, GetPixmap(index, enabled));
}

void TCustomImageList::AddChangeLink(QObject *receiver, std::function<void()> fn)
{
    // The receiver is the key for removal. The callback is called without checking it, so remove
    // the link before anything the callback uses is destroyed.
    m_links.append({receiver, std::move(fn)});
}

void TCustomImageList::RemoveChangeLink(QObject *receiver)
{
    // Runs backwards so that a removal does not shift entries still to be visited; every link of
    // the receiver goes.
    for (int i = int(m_links.size()) - 1; i >= 0; --i)
        if (m_links[i].first == receiver)
            m_links.removeAt(i);
}

void TCustomImageList::Link(TCustomImageList *&held, TCustomImageList *list, TComponent *client, QObject *receiver,
                            std::function<void()> onChange)
{
    // Detaches from the old list before the pointer is overwritten. Passing a null list only
    // detaches. The callback is not run here, so the client must refresh itself after switching
    // lists.
    if (held) {
        held->RemoveFreeNotification(client);
        held->RemoveChangeLink(receiver);
    }
    held = list;
    if (list) {
        list->FreeNotification(client);
        list->AddChangeLink(receiver, std::move(onChange));
    }
}

void TCustomImageList::DoChange()
{
    // Cleared first, so listeners asking for icons get ones that match the new content.
    m_icons.clear();
    emit Changed();
    // Iterates over a copy because a callback may add or remove links.
    const auto links = m_links;
    for (const auto &l : links)
        if (l.second)
            l.second();
}

} // namespace kv
