#pragma once

// Writing the base of each ticked register of the directory into that register, one register after the other,
// with a status and a text per register instead of message boxes. The window of the group writing and
// `vestrola-cli kkt group-write` drive the same runner.

#include "kkt/flows/tkkthelper.h"
#include "model/records.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class TDBHelper;

namespace services {

struct GroupWriteRow {
    enum Status { NotDone = 0, Done = 1, Failed = 2 };

    bool selected = true;
    int kktID = 0;
    QString name;
    QString factoryNum;
    QString statusText;
    int status = NotDone;

    // The register column: the name, then " №" and the factory number when there is one.
    QString displayName() const;
};

class GroupWriteRunner {
public:
    // The helper is configured by the caller (driver address, data folder, limits, sort order, CSV layout); its
    // progress handlers are replaced while run() runs and put back afterwards.
    GroupWriteRunner(TDBHelper& db, TKKTHelper& helper);

    // Fills the rows from the register directory in its order, all statuses 0 and texts empty; `ticked` gives the
    // initial tick of a register (default: ticked). A failure when the directory cannot be read.
    Result<> load(const std::function<bool(int kktID)>& ticked = {});
    const QList<GroupWriteRow>& rows() const { return m_rows; }
    void setSelected(int row, bool selected);

    // "ProdBase"/"UniqueBarCode" for the register check.
    void setUniqueBarCode(bool on) { m_uniqueBarCode = on; }
    // How the calling thread waits for each write (a window: an event loop; the command line: a plain wait).
    void setWaitMode(TKktWaitMode mode) { m_waitMode = mode; }

    // Writes every ticked register in turn until the end or a stop request: each row first reads "Проверка
    // параметров ККТ ...", then its status 1 "Выполнено" or 2 with the check's or the write's message. A stop
    // is honoured inside a write (through the progress handler) and between registers; the rows not reached keep
    // status 0 and an empty text. Afterwards currentRow() is the nearest ticked row at or above the last one.
    void run();
    bool isRunning() const { return m_running.load(); }
    // Asks the run to stop (any thread).
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    int currentRow() const { return m_currentRow; }

    // Called on the thread that runs run(): a row's status or text changed; the row being worked on; the text of
    // the detail box (the progress of the write).
    std::function<void(int row)> onRowChanged;
    std::function<void(int row)> onCurrentRow;
    std::function<void(const QString& text)> onDetail;

    // The check of one register before its write, in order: products present, at most 10000, base version, the
    // output file of a file register, the FTP fields of an FTP register, the checks of the base. A failure with the
    // row's text when it does not pass; `productID` names the product of a failed check of the base.
    static Result<> checkRegister(TDBHelper& db, const TQuarKKT& kkt, bool uniqueBarCode, int* productID = nullptr);
    // The detail box during a write: the message, and "Завершено N%" below an empty line when there is a value.
    static QString progressDetail(int value, int maxValue, const QString& message);
    // The detail box during an FTP upload.
    static QString ftpDetail(qint64 value, qint64 maxValue);

private:
    void setRow(int row, int status, const QString& text);
    void writeRow(int row);

    TDBHelper& m_db;
    TKKTHelper& m_helper;
    QList<GroupWriteRow> m_rows;
    bool m_uniqueBarCode = true;
    TKktWaitMode m_waitMode = TKktWaitMode::Auto;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    int m_currentRow = 0;
};

}  // namespace services
