/*
 * Turns task text into a live document and back. Loading reads one header into the options and
 * each following row into the object collection, then filters stored passwords and refreshes icon
 * images; saving writes the same header and rows in collection order. Rows and options each keep
 * their own change notes and raise Changed, which the task passes on and merges into one list. A
 * version check runs through the host, with one flag holding off a second check until the result
 * arrives.
 */
#include "taskmodel/Task.h"

#include "foundation/PasswordSeal.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/TextScanner.h"
#include "platform/core/Notifier.h"

namespace kv {

namespace {

const QString kHeaderKeys =
    QStringLiteral("Version;DateTime;SaveName;APPVersion;LoadingOptions;UpdateOptions;SendingOptions;RegSaveName;"
                   "Deleting;ImageListItems");
// Starts with a semicolon because it is appended straight to kHeaderKeys: the joined list reads
// "...;ImageListItems;IP;Host;...".
const QString kStampKeys = QStringLiteral(";IP;Host;DBUser;OSUser;Comment");

// Turns change tracking back on however reading ends.
struct TrackingOff {
    TTaskCollectionObjects *objects;
    // Tracking is a plain on/off switch, not a counter, so the destructor turns it on even if it
    // was off before; guards on the same collection must not be nested.
    explicit TrackingOff(TTaskCollectionObjects *o) : objects(o) { objects->SetTracking(false); }
    ~TrackingOff() { objects->SetTracking(true); }
};

} // namespace

// ---- options

TTaskOptions::TTaskOptions(QObject *parent)
    : TPersistent(parent), m_loading(new TLoadingOptions(this)), m_update(new TUpdateOptions(this)),
      m_sending(new TSendingOptions(this)), m_images(new TImageListItems(this))
{
    m_images->SetOnChange([this](TImageListItem *item) { ImageListChanged(item); });
}

void TTaskOptions::UpdateStamp(const QString &comment, TDbSession *session)
{
    m_stamp.Renew(session);
    // An empty comment keeps the one from the previous save or from the loaded text.
    if (!comment.isEmpty())
        m_comment = comment;
}

void TTaskOptions::AddChange(const QString &text)
{
    if (!m_changes.contains(text))
        m_changes.append(text);
    // Emitted for a repeated note too: listeners hear of each edit, while the list and its count
    // grow only with distinct notes.
    emit Changed(this);
}

void TTaskOptions::ImageListChanged(TImageListItem *item)
{
    if (item)
        AddChange(QStringLiteral("Иконки - [%1]").arg(item->GetCaption()));
}

// ---- document

TTask::TTask(TComponent *owner, TTaskHost *host, TChangeEvent onChange)
    : TNonVisualComponent(owner), m_host(host), m_objects(new TTaskCollectionObjects(this)), m_options(new TTaskOptions(this))
{
    connect(m_objects, &TTaskCollectionObjects::Changed, this, &TTask::Changed);
    connect(m_options, &TTaskOptions::Changed, this, &TTask::Changed);
    if (onChange)
        connect(this, &TTask::Changed, this, std::move(onChange));
}

TTask::~TTask() = default;

void TTask::LoadFromText(const QString &text)
{
    TTextScanner scanner(text);
    // a password the element holding it may not keep (one only administrators could open, a backup's) goes
    // as the task is read, and whoever opened it is told which element held it
    QStringList dropped;
    const auto keepable = [&dropped](const QString &xml, TSealPurpose element, const QString &where) {
        QStringList why;
        const QString kept = WithoutRefusedPasswords(xml, element, &why);
        for (const QString &w : std::as_const(why))
            dropped << QStringLiteral("%1: %2.").arg(where, w);
        return kept;
    };
    {
        // The guard's block also covers the password pass below, so a row rewritten by SetXML
        // leaves no change note. Tracking is back on before the warning is shown, and also when a
        // row throws.
        TrackingOff guard(m_objects);
        if (scanner.SkipTo(QStringLiteral("[HEADER]")))
            ObjectFromText(m_options, keepable(scanner.ValueBetween(QStringLiteral("XML["), QStringLiteral("]XML")),
                                               TSealPurpose::DomainLogon, QStringLiteral("настройки задачи")));
        while (!scanner.AtEnd()) {
            if (!scanner.SkipTo(QStringLiteral("[ROW]")))
                break; // no further row anywhere ahead
            m_objects->ReadRow(scanner);
        }
        for (int i = 0; i < m_objects->Count(); ++i) {
            TTaskCollectionObject *row = m_objects->GetItem(i);
            if (!TextHoldsPasswords(row->XML()))
                continue;
            // Only a session row may keep passwords under the session purpose; a row of another
            // type is filtered with None.
            const TSealPurpose element = row->TypeCode() == obtSession ? TSealPurpose::TaskSession : TSealPurpose::None;
            const QString kept = keepable(row->XML(), element, row->GetDisplayText());
            // Rows whose text came through the filter unchanged are not written back.
            if (kept != row->XML())
                row->SetXML(kept);
        }
    }
    if (!dropped.isEmpty())
        NotifyWarning(QStringLiteral("Пароли задачи, которые здесь не используются, удалены; при сохранении задачи они "
                                     "не записываются:\n%1\nАдминистратор вводит их заново.")
                          .arg(dropped.join(u'\n')));
    for (int i = 0; i < m_options->ImageListItems()->Count(); ++i)
        m_options->ImageListItems()->GetItem(i)->UpdateImages();
}

QString TTask::HeaderText(bool stamp) const
{
    return ObjectToText(m_options, stamp ? kHeaderKeys + kStampKeys : kHeaderKeys, 0);
}

QString TTask::SaveToText(bool stamp) const
{
    // The header is escaped against its own end mark, so a "]XML" inside an option value cannot
    // end the block early on reading.
    QString text = QStringLiteral("[HEADER]\nXML[") + EscapeMarkedText(HeaderText(stamp), u"]XML") + QStringLiteral("]XML\n");
    // room for every row at once: a large task's text is not copied again as it grows
    qsizetype size = text.size();
    for (int i = 0; i < m_objects->Count(); ++i) {
        const TTaskCollectionObject *row = m_objects->GetItem(i);
        // An estimate for reserve only: if it is too low the string just grows, and the text
        // written is the same.
        size += 128 + row->XML().size() + row->Caption().size(); // the row's marks, numbers and type
    }
    text.reserve(size);
    for (int i = 0; i < m_objects->Count(); ++i)
        m_objects->GetItem(i)->AppendRowText(text);
    return text;
}

QString TTask::GetVersionText() const
{
    return QStringLiteral(" [Версия: %1]").arg(m_options->Version());
}

QString TTask::GetChangesText() const
{
    const QString objects = m_objects->GetChangesText();
    const QString options = m_options->GetChangesText();
    // Either part may be empty; joining only two non-empty ones avoids a stray blank line.
    if (objects.isEmpty())
        return options;
    if (options.isEmpty())
        return objects;
    return objects + QLatin1Char('\n') + options;
}

int TTask::GetChangeCount() const { return m_objects->GetChangeCount() + m_options->GetChangeCount(); }

const TIconImages *TTask::GetImageList(int id) const
{
    if (const TImageListItem *item = m_options->ImageListItems()->FindByID(id))
        return &item->Images();
    return SharedImageList();
}

void TTask::CheckVersion(const QString &address, const QString &fileName)
{
    if (m_checkRunning || !m_host)
        return;
    // Set before the host is called, so an answer delivered during that call can still clear it.
    m_checkRunning = true;
    m_host->StartVersionCheck(this, address, fileName);
}

void TTask::SetVersionInfo(const TCheckVersionInfo &info)
{
    m_versionInfo = info;
    // The flag is still set here, so a CheckVersion made from the callback returns without
    // starting anything.
    if (m_onVersion)
        m_onVersion(this);
    m_checkRunning = false;
}

QString LoadTreeText(const TTreeTask &row, TDbSession *session)
{
    return row.FromDatabase() ? LoadTaskScript(row.ID, session) : row.Script;
}

TTask *LoadTask(const TTreeTask &row, TTaskHost *host, TComponent *owner)
{
    // Read before the task is created: if this throws, there is nothing to free.
    const QString text = LoadTreeText(row, host ? host->Session() : nullptr);
    auto *task = Create<TTask>(owner, host);
    task->SetListID(row.ID);
    task->SetTagID(row.TagID);
    task->SetTaskName(row.Name);
    try {
        task->LoadFromText(text);
    } catch (...) {
        // The caller never receives the pointer when parsing fails, so the half-read task is freed
        // here instead of staying with its owner.
        Free(task);
        throw;
    }
    return task;
}

} // namespace kv
