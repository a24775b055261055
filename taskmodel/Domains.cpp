/*
 * Keeps the list of domain file locations, fetches the files from disk or over https and turns
 * them into tree rows. Loading the list comes first; a fetch, direct or on a worker thread, then
 * fills Text and Error of the enabled items, and ParseItems builds rows from those texts. A
 * generation counter ties a background fetch to the list it was started for, so late results are
 * dropped. ItemOfRow finds the way back from a row to its item by the index that ParseItems puts
 * in front of the row's ID.
 */
#include "taskmodel/Domains.h"

#include "foundation/Archive.h"
#include "foundation/Serializer.h"
#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"
#include "platform/core/Threads.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/VersionCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace kv {

namespace {

// The file name part of an address or a path.
QString DocumentName(const QString &url, bool remote)
{
    // QUrl::path leaves out a query, so domain.xml.gz?v=2 still yields a name ending in .gz, which
    // decides about unpacking.
    return QFileInfo(remote ? QUrl(url).path() : url).fileName();
}

// The fetched bytes as text, gunzipped when the name ends exactly in ".gz", within the text limit.
QString UnpackedText(const QByteArray &bytes, const QString &name)
{
    return TStrings::DecodeFileText(TextBytes(bytes, name), name);
}

// "http", "https", "ftp", ... in lower case; empty for a local path.
QString ProtocolOf(const QString &url)
{
    // The two slashes are required, so a Windows path such as C:\data\a.xml counts as local and
    // its drive letter is not taken for a protocol.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const auto m = re.match(url.trimmed());
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace

// ---------------------------------------------------------------- one location

TDomainItem::TDomainItem(TCollection *collection) : TTaskCollectionItem(collection) {}

QString TDomainItem::Protocol() const { return ProtocolOf(m_url); }

bool TDomainItem::IsRefusedAddress() const
{
    const QString p = Protocol();
    return !p.isEmpty() && p != QLatin1String("https");
}

// Failures of the kinds caught below come back in Error with an empty Text instead of being
// thrown, so one bad location does not stop a loop over many. It works on the location alone and
// touches no item, which lets the worker thread call it.
TDomainFetch FetchDomainFile(const QString &location)
{
    TDomainFetch result;
    const QString url = location.trimmed();
    const QString protocol = ProtocolOf(url);
    try {
        if (protocol.isEmpty()) {
            if (!QFileInfo(url).isFile())
                throw EFileError(QStringLiteral("Файл <%1> не найден").arg(url));
            QFile f(url);
            if (!f.open(QIODevice::ReadOnly))
                throw EFileError(QStringLiteral("Невозможно открыть файл <%1>. %2").arg(url, f.errorString()));
            CheckTextSize(f.size(), DocumentName(url, false)); // a huge file is not read at all
            // One byte more than the limit is requested, so a file that grew after the size check
            // can be told from one that just fits.
            result.Text = UnpackedText(f.read(MaxTextSize() + 1), DocumentName(url, false));
            return result;
        }
        // the file's tasks run as they stand: only a transport nobody on the way can change
        if (protocol != QLatin1String("https"))
            throw ENetError(ENetError::UnknownProtocol, 0,
                            QStringLiteral("Файл области <%1> не загружается: нужен адрес https:// или путь к файлу")
                                .arg(url));
        TBaseIdHTTP http;
        const QByteArray body = http.Get(url);
        // The test above covers the address asked for, this one the address where redirects ended;
        // it comes before the body is used.
        if (QUrl(http.EffectiveUrl()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            throw ENetError(ENetError::UnknownProtocol, 0,
                            QStringLiteral("Файл области <%1> не загружен: сервер переадресовал запрос на незащищённый "
                                           "адрес <%2>")
                                .arg(url, http.EffectiveUrl()));
        // An empty body is no error: Text and Error both stay empty, and ParseItems passes over
        // the item.
        if (!body.isEmpty())
            result.Text = UnpackedText(body, DocumentName(url, true));
    } catch (const Exception &e) {
        result.Text.clear();
        // An exception without a message gets a general one, because an empty Error is what
        // HasLoadedItems takes for success.
        result.Error = e.Message().isEmpty() ? QStringLiteral("Ошибка загрузки <%1>").arg(url) : e.Message();
    } catch (const std::exception &e) {
        result.Text.clear();
        result.Error = QString::fromUtf8(e.what());
    }
    return result;
}

void TDomainItem::Fetch() { SetFetched(FetchDomainFile(m_url)); }

void TDomainItem::SetFetched(const TDomainFetch &result)
{
    Text = result.Text;
    Error = result.Error;
}

TDomainItems::TDomainItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TDomainItem>(), owner) {}

// ---------------------------------------------------------------- the list

TDomains::TDomains(TComponent *owner) : TTaskComponent(owner), m_items(new TDomainItems(this)) {}

QString TDomains::SaveToText() { return ObjectToText(this, QStringLiteral("Items"), 0); }

void TDomains::LoadFromText(const QString &text)
{
    // Results of a fetch still running belong to the old items, so a new generation makes them
    // void. The worker is not stopped, but its results are ignored and Fetched is not emitted for
    // it, which is why the flag is reset here.
    ++m_generation;
    m_fetching = false;
    m_items->Clear();
    ObjectFromText(this, text);
}

void TDomains::AssignItems(const TDomains &other)
{
    ++m_generation;
    m_fetching = false;
    // This list is emptied before the other is read, so the two must be different objects. Only
    // address and enabled flag are copied; the new items have to be fetched before they give rows.
    m_items->Clear();
    for (int i = 0; i < other.Items()->Count(); ++i) {
        TDomainItem *item = m_items->Add();
        item->SetURL(other.Items()->GetItem(i)->URL());
        item->SetEnabled(other.Items()->GetItem(i)->Enabled());
    }
}

void TDomains::FetchItems()
{
    // Runs in the calling thread and returns only when the last enabled item has been fetched.
    for (int i = 0; i < m_items->Count(); ++i) {
        TDomainItem *item = m_items->GetItem(i);
        if (item->Enabled())
            item->Fetch();
    }
}

void TDomains::FetchItemsInBackground()
{
    const int generation = ++m_generation;
    std::vector<std::pair<int, QString>> wanted; // item index, address: the worker touches no item
    for (int i = 0; i < m_items->Count(); ++i) {
        TDomainItem *item = m_items->GetItem(i);
        if (item->Enabled()) {
            // Clearing the old result now keeps ParseItems from building rows of the previous text
            // while the new one is on its way.
            item->SetFetched({});
            wanted.emplace_back(i, item->URL());
        }
    }
    m_fetching = true;
    QPointer<TDomains> self(this);
    TThread *worker = TThread::CreateAnonymousThread([self, generation, wanted] {
        std::vector<TDomainFetch> results;
        for (const auto &[index, url] : wanted)
            results.push_back(FetchDomainFile(url));
        // The worker merely carries self along; it is tested and used inside the queued function,
        // since the list may be gone or reloaded by then.
        TThread::Queue([self, generation, wanted, results] {
            if (!self || self->m_generation != generation)
                return; // the list was loaded again meanwhile
            for (size_t i = 0; i < wanted.size(); ++i)
                if (wanted[i].first < self->m_items->Count())
                    self->m_items->GetItem(wanted[i].first)->SetFetched(results[i]);
            // Cleared before the signal, so handlers already see the fetch as finished.
            self->m_fetching = false;
            emit self->Fetched();
        });
    });
    worker->SetPriority(tpLower);
    worker->Start();
}

bool TDomains::HasLoadedItems() const
{
    for (int i = 0; i < m_items->Count(); ++i) {
        const TDomainItem *item = m_items->GetItem(i);
        if (item->Enabled() && item->Error.isEmpty())
            return true;
    }
    return false;
}

void TDomains::ParseItems(TTreeTaskMap &rows, int &counter) const
{
    if (!HasLoadedItems())
        return;
    for (int i = 0; i < m_items->Count(); ++i) {
        const TDomainItem *item = m_items->GetItem(i);
        if (!item->Enabled() || item->Text.isEmpty())
            continue;
        TFileInfo info;
        std::vector<TTreeTask> blocks;
        try {
            if (!ParseExchangeText(item->Text, info, blocks))
                continue;
        } catch (const Exception &e) {
            // a damaged file must not stop the others
            NotifyError(QStringLiteral("Файл <%1>: %2").arg(DocumentName(item->URL(), !item->Protocol().isEmpty()), e.Message()));
            continue;
        }
        // A readable exchange file of another kind is reported and skipped, while a version other
        // than 1 is passed over silently.
        if (info.Type() != TFileInfo::ctDomain) {
            NotifyError(QStringLiteral("Попытка загрузить файл <%1> не содержащий данные области")
                            .arg(DocumentName(item->URL(), !item->Protocol().isEmpty())));
            continue;
        }
        if (info.Version() != 1)
            continue;
        // Each row is a copy, because its IDs are rewritten before it goes into the map. The
        // caller's counter runs on over all items, so rows of different files do not take each
        // other's keys.
        for (TTreeTask row : blocks) {
            const QString fk = row.FK_ID;
            row.Source = 2;
            // IDs may repeat between files, so the item's index goes in front: in item 2, row 7
            // with parent 3 becomes 2_7 under 2_3. Parent 0 marks a top row and becomes an empty
            // FK_ID.
            row.ID = QStringLiteral("%1_%2").arg(i).arg(row.ID);
            row.FK_ID = fk == QLatin1String("0") ? QString() : QStringLiteral("%1_%2").arg(i).arg(fk);
            rows[counter++] = row;
        }
    }
}

TDomainItem *TDomains::ItemOfRow(const QString &rowId) const
{
    const qsizetype bar = rowId.indexOf(QLatin1Char('_'));
    // Row 2_7 leads to item 2. An ID with no bar, or with nothing before it, does not belong to a
    // file and gives null.
    if (bar <= 0)
        return nullptr;
    bool ok = false;
    const int index = rowId.left(bar).toInt(&ok);
    // The index is a position, so it leads to the right item only while the list keeps the order
    // it had when the rows were built.
    if (!ok || index < 0 || index >= m_items->Count())
        return nullptr;
    return m_items->GetItem(index);
}

TDomains *GetDomains()
{
    static QPointer<TDomains> domains;
    // The guarded pointer turns null when the application deletes the list, so it never refers to
    // a destroyed object.
    if (!domains) {
        domains = new TDomains(nullptr);
        domains->SetName(QStringLiteral("Domains"));
        // the list lives as long as the application
        if (QCoreApplication *app = QCoreApplication::instance())
            domains->setParent(app);
    }
    return domains;
}

void LoadDomainFiles(const QString &text, bool inBackground)
{
    // Returns before the shared list is touched, so empty text leaves the earlier locations in
    // place.
    if (text.isEmpty())
        return;
    TDomains *domains = GetDomains();
    domains->LoadFromText(text);
    if (inBackground)
        domains->FetchItemsInBackground();
    else
        domains->FetchItems();
}

} // namespace kv
