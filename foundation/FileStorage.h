#pragma once
// A file stored in the database as one header row (kv.file_header) and a run of fixed-size blocks
// (kv.file_items), packed with zlib when asked. The header keeps the file's size and SHA-256, so
// that reading it back checks what it returns: a size or hash that does not match is a failure.
// Progress goes to the console and to the callbacks of Progress (components/StorageProgress.h shows it
// on a progress bar, a node of a step tree or a window caption); OnStep is asked before each step and
// each block and can cancel. Nothing here commits.
#include "platform/db/DbSession.h"

#include <QIODevice>
#include <QPointer>
#include <QString>
#include <functional>

namespace kv {

// Where a file storage reports how far it got; every part may be empty.
struct TFileStorageProgress {
    std::function<void(const QString &text, int imageIndex)> AddStep; // a step begins (packing, unpacking)
    std::function<void(qint64 total)> Start;                         // a transfer of total bytes begins; 0 ends it
    std::function<void(qint64 total, qint64 done)> Progress;          // done of total bytes moved
};

class TOracleFileStorage {
public:
    // Result of Download that is neither "stored as is" (0) nor "packed" (1).
    static constexpr int Failed = -1;
    // Item data role of the image index of step nodes added to a tree that shows the progress.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    // The file is stored in and read from the session's database.
    explicit TOracleFileStorage(TDbSession *session, int compressType = 1, int blockSize = 500000);

    TFileStorageProgress Progress;
    QString Name; // what the progress is about (the caption of a step node)
    int CompressType = 1;
    int BlockSize = 500000;
    QPointer<TDbSession> Session;
    // Asked with the step's text; clearing the flag cancels the operation.
    std::function<void(const QString &text, bool &goOn)> OnStep;

    void SetSession(TDbSession *session) { Session = session; }

    // 1 stored, 0 cancelled or not stored (a check failed; the message was shown). Database errors
    // escape. A cancelled or failed upload leaves the file stored before untouched.
    int UploadFile(const QString &path);
    int Upload(const QString &path, QIODevice &stream);
    // The stored compress type (0 stored as is, 1 packed), or Failed when the file is not stored,
    // the reading was cancelled or a check failed; the target is written only on success.
    int Download(const QString &fileName, QIODevice &target);

    bool DoStep(const QString &text);
    void AddStep(const QString &text, int imageIndex);
    void StartProgress(qint64 total);
    void SetProgress(qint64 total, qint64 done);
    void error(const QString &text);

private:
    bool m_continue = true;
};

// zlib packing of the stored blocks. Unpack fails (false) on damaged data or when the result would
// not be exactly expectedSize bytes.
QByteArray PackFileData(const QByteArray &data);
bool UnpackFileData(const QByteArray &packed, qint64 expectedSize, QByteArray &data);

} // namespace kv
