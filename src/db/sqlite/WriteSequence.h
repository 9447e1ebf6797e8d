#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <optional>

struct sqlite3;

namespace db::sqlite
{

// Catches a database file replaced from outside while this connection has it open: an older
// copy put over it with cp keeps the file's device and inode, and the connection's write-ahead
// log, which no longer belongs to it, would mix pages of both files from the next write on.
//
// Every write transaction advances a sequence kept in the file's header (its user version),
// and two things are checked at its start, the write lock held:
// - the sequence as the connection reads the database (log included) is not below what this
//   connection last saw or wrote: catches a copy read without the log (the log was
//   checkpointed, or emptied);
// - the first page of the file itself, read past the log, is one the log's checkpoints could
//   have left there: the newest version of page 1 the log has already copied into the file,
//   or one the log holds after it (a checkpoint under way); while the log has copied nothing,
//   the same bytes this connection found there last time in the same log, and no sequence
//   below the log's earlier rounds. A copy, whatever its age, differs in its header (change
//   counter, page count, schema cookie, sequence).
class WriteSequence
{
public:
    // Takes note of the file as it is on opening.
    void opened(const QSqlDatabase& connection);
    // Inside a write transaction that has not written yet: false when the file was replaced
    // (then and from then on); otherwise advances the sequence in the transaction.
    bool checkAndAdvance(const QSqlDatabase& connection);
    // Whether a file SQLite found damaged is in truth one replaced from outside.
    bool replacedFromOutside(const QSqlDatabase& connection);
    // The transaction's commit or rollback.
    void committed();
    void rolledBack() { pending_.reset(); }
    bool replaced() const { return replaced_; }

private:
    struct Page1Frame {
        quint32 frame;     // 1-based in the log
        QByteArray header; // the first 100 bytes of page 1 in that frame
    };
    // The log's current round of frames: salts, frames read so far, and its page-1 frames.
    struct LogRound {
        quint32 salt1 = 0;
        quint32 salt2 = 0;
        quint32 scanned = 0;    // frames read
        quint32 lastCommit = 0; // the last frame that ends a transaction
        QList<Page1Frame> pages1;
    };

    bool fileIsOneTheLogLeft(sqlite3* connection);
    bool readLog(sqlite3* connection);

    std::optional<quint32> last_;    // the sequence this connection last saw or wrote
    std::optional<quint32> pending_; // written by the open transaction
    LogRound round_;
    // The highest sequence of the log's earlier rounds: each round is wholly copied into the
    // file before the next begins, so the file never holds less.
    quint32 floor_ = 0;
    QByteArray lastHeader_; // the file's page 1 header while the log had copied none of it
    quint32 lastHeaderSalt1_ = 0;
    quint32 lastHeaderSalt2_ = 0;
    bool replaced_ = false;
};

} // namespace db::sqlite
