#pragma once
// Domains published as domain exchange files (".dkvn", ".dkvn.gz") on https addresses or in local
// files. The list of their locations ("Domains.xml") is a TDomains; the process keeps one
// (GetDomains), filled and fetched by LoadDomainFiles, turned into navigator rows by ParseItems.
//
// A domain file's tasks and scripts run as they stand, so a file is fetched only where nobody on the
// way can change it: plain http and ftp addresses, and https ones the server sends on to http, are
// refused with a message, as update folders are.
#include "foundation/TaskTree.h"
#include "taskmodel/TaskBases.h"

namespace kv {

class TSQLScriptsOptions;

// What one fetch of a domain file gave.
struct TDomainFetch {
    QString Text;      // the file's text, empty on failure
    QString Error;     // the message, empty when none
};
// Fetches and unpacks one location; safe on any thread (touches no shared object).
TDomainFetch FetchDomainFile(const QString &url);

class TDomainItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    Q_INVOKABLE explicit TDomainItem(TCollection *collection = nullptr);

    QString URL() const { return m_url; }
    void SetURL(const QString &v) { m_url = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    Q_INVOKABLE bool IsURLStored() const { return !m_url.isEmpty(); }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }

    QString Text;  // the fetched file's text, empty until fetched
    QString Error; // the message of the last fetch, empty when none

    // "http", "https", "ftp", ... in lower case; empty for a local path.
    QString Protocol() const;
    // An address the program does not fetch from (anything remote but https).
    bool IsRefusedAddress() const;
    // Fetches the file into Text (Error on failure); Text and Error are reset first.
    void Fetch();
    // Takes the outcome of a fetch done elsewhere.
    void SetFetched(const TDomainFetch &result);

private:
    QString m_url;
    bool m_enabled = true;
};

class TDomainItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TDomainItems(QObject *owner = nullptr);
    TDomainItem *GetItem(int index) const { return static_cast<TDomainItem *>(Items(index)); }
    TDomainItem *Add() { return static_cast<TDomainItem *>(TCollection::Add()); }
};

class TDomains : public TTaskComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TDomainItems *Items READ Items)
public:
    explicit TDomains(TComponent *owner = nullptr);

    TDomainItems *Items() const { return m_items; }

    // Text of "Domains.xml": the items only.
    QString SaveToText();
    // Empties the items and reads the text (no fetch).
    void LoadFromText(const QString &text);
    // Copies URL and Enabled of every item of other (no texts).
    void AssignItems(const TDomains &other);
    // Fetches every enabled item in turn (the caller waits).
    void FetchItems();
    // Fetches every enabled item on a worker thread and returns at once: a slow or silent server must not
    // hold the window. The texts reach the items on the main thread, then Fetched is emitted. A later
    // load of the list (or another fetch) drops what an earlier one brings.
    void FetchItemsInBackground();
    // A background fetch is under way.
    bool Fetching() const { return m_fetching; }

    // Some item is enabled and was fetched without error.
    bool HasLoadedItems() const;
    // Adds the rows of every fetched domain file to rows under keys counter, counter + 1, ...
    // IDs are "<item index>_<LIST_ID>", parent IDs "<item index>_<LIST_FK_ID>" (empty at the top).
    // A fetched file that is no domain file is reported and skipped.
    void ParseItems(TTreeTaskMap &rows, int &counter) const;

    // The item a row made by ParseItems came from (null for any other row).
    TDomainItem *ItemOfRow(const QString &rowId) const;

signals:
    void Fetched();

private:
    TDomainItems *m_items;
    int m_generation = 0; // counts loads and fetches: a result of an older one is dropped
    bool m_fetching = false;
};

// The process-wide list, created at the first call with the application as its Qt parent.
TDomains *GetDomains();
// Empty text: nothing. Otherwise the shared list is emptied, filled from the text (the content of
// "Domains.xml") and every enabled file is fetched: at once, or on a worker thread (FetchItemsInBackground).
void LoadDomainFiles(const QString &text, bool inBackground = false);

} // namespace kv
