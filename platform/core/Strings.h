#pragma once
// TStrings / TStringList: the class library's string lists.
//  - CommaText: writing quotes an item holding a blank, a control character, a comma or a double
//    quote (inner quotes doubled); a list of one empty item is `""`. Reading separates items by
//    commas or blanks; double quotes group an item; blanks around items are skipped; a trailing
//    comma adds one empty item.
//  - Text: every line followed by CR LF; setting splits at CR LF, LF or CR (a final break adds no
//    empty line).
//  - Look-ups (IndexOf, IndexOfName, Values, Find, sorting) ignore case unless CaseSensitive;
//    order is by collation (AnsiCompareText / AnsiCompareStr).
//  - Objects: one untyped pointer per line (the class library's per-line object slot; integers
//    through the *ObjectInt helpers). The list never owns them.
#include "platform/core/Exceptions.h"
#include "platform/core/Persistent.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace kv {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
    Q_OBJECT
public:
    explicit TStrings(QObject *parent = nullptr);
    ~TStrings() override;

    // The storage a subclass provides.
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString &s);
    virtual void *GetObject(int index) const;
    virtual void PutObject(int index, void *object);
    virtual void Insert(int index, const QString &s) = 0;
    virtual void InsertObject(int index, const QString &s, void *object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const QString &s);
    virtual int AddObject(const QString &s, void *object);
    virtual int IndexOf(const QString &s) const;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);

    QString Strings(int index) const { return Get(index); }
    void SetString(int index, const QString &s) { Put(index, s); }
    QString operator[](int index) const { return Get(index); }
    void *Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, void *object) { PutObject(index, object); }
    // Integers kept in the object slot.
    qintptr ObjectInt(int index) const { return reinterpret_cast<qintptr>(GetObject(index)); }
    void SetObjectInt(int index, qintptr value) { PutObject(index, reinterpret_cast<void *>(value)); }
    int AddObjectInt(const QString &s, qintptr value) { return AddObject(s, reinterpret_cast<void *>(value)); }

    void Append(const QString &s) { Add(s); }
    void AddStrings(const TStrings *strings); // with objects
    void AddStrings(const QStringList &strings);
    int IndexOfName(const QString &name) const;
    int IndexOfObject(void *object) const;
    bool Contains(const QString &s) const { return IndexOf(s) >= 0; }
    bool IsEmpty() const { return Count() == 0; }

    // Copies lines and objects from another TStrings; other sources as TPersistent::Assign.
    void Assign(TPersistent *source) override;
    void Assign(const QStringList &lines);
    QStringList ToStringList() const;
    bool Equals(const TStrings *other) const; // same lines, same order (with regard to case)

    QString CommaText() const;
    void SetCommaText(const QString &text);
    QString Text() const;
    virtual void SetText(const QString &text);

    // name=value lines.
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    QString Values(const QString &name) const;
    void SetValues(const QString &name, const QString &value); // empty value removes the line

    bool CaseSensitive() const { return m_caseSensitive; }
    virtual void SetCaseSensitive(bool value) { m_caseSensitive = value; }
    Qt::CaseSensitivity Sensitivity() const { return m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive; }
    int CompareStrings(const QString &a, const QString &b) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // Texts in the system code page: UTF-8, or Windows-1251 when the bytes are not valid UTF-8.
    void LoadFromFile(const QString &fileName); // EFileError
    void SaveToFile(const QString &fileName) const; // UTF-8, EFileError

    // Called after every change (not while updating; once at the last EndUpdate).
    std::function<void(TStrings *)> OnChange;
    std::function<void(TStrings *)> OnChanging;

    // Comma text of a QStringList and back, with the same rules.
    static QString ToCommaText(const QStringList &items);
    static QStringList FromCommaText(const QString &text);
    // Splits a text into lines as Text does.
    static QStringList SplitLines(const QString &text);
    // Decodes bytes of the system code page (UTF-8, else Windows-1251).
    static QString DecodeSystemText(const QByteArray &bytes);
    // Decodes the bytes of a file, task text or script: UTF-8, or Windows-1251 when the bytes hold
    // no valid UTF-8 multi-byte sequence at all. Mixed bytes (valid UTF-8 and a bad byte) raise
    // EConvertError naming the offset of the first bad byte; what names the text in the message.
    static QString DecodeFileText(const QByteArray &bytes, const QString &what = QString());

protected:
    virtual void SetUpdateState(bool updating);
    void Changing();
    void Changed();
    [[noreturn]] void Error(const QString &message, int index) const;

private:
    int m_updateCount = 0;
    bool m_changedWhileUpdating = false;
    bool m_caseSensitive = false;
};

class TStringList : public TStrings {
    Q_OBJECT
public:
    explicit TStringList(QObject *parent = nullptr);
    explicit TStringList(const QStringList &lines, QObject *parent = nullptr);
    ~TStringList() override;

    int Count() const override { return int(m_items.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;
    void *GetObject(int index) const override;
    void PutObject(int index, void *object) override;
    void Insert(int index, const QString &s) override;
    void InsertObject(int index, const QString &s, void *object) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const QString &s) override;
    int AddObject(const QString &s, void *object) override;
    int IndexOf(const QString &s) const override;
    void Exchange(int index1, int index2) override;
    void SetCaseSensitive(bool value) override;

    // Sorted lists keep their order on Add (Insert raises EListError) and look up by halving.
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates value) { m_duplicates = value; }
    // Sorted lists: true when found; index is the match or the insertion point.
    bool Find(const QString &s, int &index) const;
    void Sort();
    void CustomSort(const std::function<int(TStringList *, int, int)> &compare);

    const QStringList &Lines() const { return m_items; }

private:
    void InsertItem(int index, const QString &s, void *object);
    void CheckIndex(int index) const;

    QStringList m_items;
    QVector<void *> m_objects;
    bool m_sorted = false;
    TDuplicates m_duplicates = dupIgnore;
};

} // namespace kv
