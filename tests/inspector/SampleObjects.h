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

// A link to any object: its editor follows the object held (a component or not).
class TLinkHolder : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(QObject *Link MEMBER m_link)
    Q_PROPERTY(QString Note MEMBER m_note)
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(kvtest::TSampleRecord *Record READ Record)
public:
    explicit TLinkHolder(QObject *parent = nullptr) : kv::TPersistent(parent), m_record(new TSampleRecord(this)) {}
    TSampleRecord *Record() const { return m_record; }
    QObject *m_link = nullptr;
    QString m_note;
    int m_count = 0;

private:
    TSampleRecord *m_record;
};

// A record whose Note the tests edit in a dialog that serves one object only.
class TOneObjectRecord : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(QString Note MEMBER m_note)
public:
    using kv::TPersistent::TPersistent;
    int m_count = 0;
    QString m_note;
};

// The names of a link holder, a number of another kind and a record of another class; the tests edit its Note
// in a dialog that serves one object only.
class TOneObjectNote : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Note MEMBER m_note)
    Q_PROPERTY(double Count MEMBER m_count)
    Q_PROPERTY(kvtest::TOneObjectRecord *Record READ Record)
public:
    explicit TOneObjectNote(QObject *parent = nullptr) : kv::TPersistent(parent), m_record(new TOneObjectRecord(this)) {}
    TOneObjectRecord *Record() const { return m_record; }
    QString m_note;
    double m_count = 0;

private:
    TOneObjectRecord *m_record;
};

// A record edited as a whole in a dialog that serves one object only (the tests register it so).
class TWholeRecordHolder : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(kvtest::TOneObjectRecord *Record READ Record)
public:
    explicit TWholeRecordHolder(QObject *parent = nullptr) : kv::TPersistent(parent), m_record(new TOneObjectRecord(this)) {}
    TOneObjectRecord *Record() const { return m_record; }

private:
    TOneObjectRecord *m_record;
};

} // namespace kvtest
