#pragma once
// Objects of the tests' own: a date, a time, a record, a set and a property whose editor fails, inspected
// like any object the program makes.
#include "platform/core/Persistent.h"

#include <QString>

namespace kvtest {

class TSampleRecord : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(QString Note MEMBER m_note)
public:
    using kv::TPersistent::TPersistent;
    int m_count = 0;
    QString m_note;
};

class TSampleObject : public kv::TPersistent {
    Q_OBJECT
public:
    enum TSampleFlag { sfRed = 0x1, sfGreen = 0x2, sfBlue = 0x4 };
    Q_DECLARE_FLAGS(TSampleFlags, TSampleFlag)
    Q_FLAG(TSampleFlags)

private:
    Q_PROPERTY(double Day MEMBER m_day)
    Q_PROPERTY(double Hour MEMBER m_hour)
    Q_PROPERTY(QString Broken MEMBER m_broken)
    Q_PROPERTY(kvtest::TSampleObject::TSampleFlags Flags READ Flags WRITE SetFlags)
    Q_PROPERTY(kvtest::TSampleRecord *Record READ Record)
    Q_PROPERTY(bool Ready MEMBER m_ready)

public:
    explicit TSampleObject(QObject *parent = nullptr) : kv::TPersistent(parent), m_record(new TSampleRecord(this)) {}
    TSampleRecord *Record() const { return m_record; }
    TSampleFlags Flags() const { return m_flags; }
    void SetFlags(TSampleFlags v) { m_flags = v; }
    double m_day = 0, m_hour = 0;
    QString m_broken;
    TSampleFlags m_flags;
    bool m_ready = false;

private:
    TSampleRecord *m_record;
};

// A record of the same name with other properties beside the shared ones.
class TOtherRecord : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Alpha MEMBER m_alpha)
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(QString Note MEMBER m_note)
public:
    using kv::TPersistent::TPersistent;
    int m_alpha = 0, m_count = 0;
    QString m_note;
};

class TSampleOther : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(kvtest::TOtherRecord *Record READ Record)
    Q_PROPERTY(bool Ready MEMBER m_ready)
public:
    explicit TSampleOther(QObject *parent = nullptr) : kv::TPersistent(parent), m_record(new TOtherRecord(this)) {}
    TOtherRecord *Record() const { return m_record; }
    bool m_ready = false;

private:
    TOtherRecord *m_record;
};

// An object holding a record, the record's class chosen by the holder.
class TRecordHolder : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TPersistent *Record READ Record)
public:
    TRecordHolder(QObject *parent, kv::TPersistent *record) : kv::TPersistent(parent), m_record(record)
    {
        record->setParent(this);
    }
    kv::TPersistent *Record() const { return m_record; }
    TSampleRecord *SampleRecord() const { return qobject_cast<TSampleRecord *>(m_record); }

private:
    kv::TPersistent *m_record;
};

// A link to any object: its editor follows the object held (a component or not).
class TLinkHolder : public TRecordHolder {
    Q_OBJECT
    Q_PROPERTY(QObject *Link MEMBER m_link)
    Q_PROPERTY(QString Note MEMBER m_note)
    Q_PROPERTY(int Count MEMBER m_count)
public:
    explicit TLinkHolder(QObject *parent = nullptr) : TRecordHolder(parent, new TSampleRecord) {}
    QObject *m_link = nullptr;
    QString m_note;
    int m_count = 0;
};

// A record whose Note the tests edit in a dialog that serves one object only.
class TOneObjectRecord : public TSampleRecord {
    Q_OBJECT
public:
    using TSampleRecord::TSampleRecord;
};

// The names of a link holder, a number of another kind and a record of another class; the tests edit its Note
// in a dialog that serves one object only.
class TOneObjectNote : public TRecordHolder {
    Q_OBJECT
    Q_PROPERTY(QString Note MEMBER m_note)
    Q_PROPERTY(double Count MEMBER m_count)
public:
    explicit TOneObjectNote(QObject *parent = nullptr) : TRecordHolder(parent, new TOneObjectRecord) {}
    QString m_note;
    double m_count = 0;
};

// A record edited as a whole in a dialog that serves one object only (the tests register it so).
class TWholeRecordHolder : public TRecordHolder {
    Q_OBJECT
public:
    explicit TWholeRecordHolder(QObject *parent = nullptr) : TRecordHolder(parent, new TOneObjectRecord) {}
};

} // namespace kvtest
