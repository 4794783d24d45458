#pragma once

// services/registers: register directory saves, the checks before a register operation, group writing.

// What happens before a register operation (writing the base, reading the base, reading the sales journal) is
// started: the preconditions in their order, the checks of the base, and the questions and the file choice the
// operator is taken through. The call never asks anything itself: it returns a refusal or a plan that the desktop
// program walks through with message boxes and file dialogs, and vestrola-cli with its switches and the terminal.

#include "model/records.h"
#include "util/result.h"

#include <QList>
#include <QString>

#include <optional>

class TDBHelper;

namespace services {

enum class RegisterOperation { WriteBase, ReadBase, ReadSales };

// The settings a register operation consults.
struct RegisterOpSettings {
    bool uniqueBarCode = true;     // database "ProdBase"/"UniqueBarCode"
    bool confirmWriteBase = true;  // database "ProdBase"/"ConfirmWriteBase"
    bool confirmReadBase = true;   // database "ProdBase"/"ConfirmReadBase"
    bool replaceOnRead = true;     // per-user "Confirm"/"ReplaceOnRead"
};

struct DbSettings;

// The switches of loaded database settings; `replaceOnRead` is the per-user switch, passed through.
RegisterOpSettings registerOpSettings(const DbSettings& settings, bool replaceOnRead = true);
// Loads the database settings for them; a failure when the settings cannot be read.
Result<RegisterOpSettings> readRegisterOpSettings(TDBHelper& db, bool replaceOnRead = true);

enum class QuestionIcon { Question, Warning, Error };

// A Yes/No question. Anything but Yes ends the operation.
struct PreflightQuestion {
    QString id;       // "limit" (more than 10000 products), "confirm", "replace" (read into a non-empty base), "sales"
    QString caption;  // "Подтверждение" or "Информация"
    QString text;
    QuestionIcon icon = QuestionIcon::Question;
    bool defaultYes = true;           // the button that has the focus
    bool offersDontAskAgain = false;  // with the box against asking again: ticked, "Confirm"/"ReplaceOnRead" := false
};

// A file chosen by the operator; cancelling ends the operation.
struct PreflightFileDialog {
    bool save = false;  // a save dialog that asks before overwriting; else an open dialog
    QString title;
    QString filter;         // "*.cfg|*.cfg|*.*|*.*" (description|pattern pairs)
    QString defaultSuffix;  // "cfg" for the save dialog
};

struct PreflightStep {
    enum Kind { Ask, ChooseFile };
    Kind kind = Ask;
    PreflightQuestion question;  // Ask
    PreflightFileDialog dialog;  // ChooseFile
};

// What the caller knows when the operator starts an operation.
struct RegisterOpRequest {
    RegisterOperation operation = RegisterOperation::WriteBase;
    bool registersExist = true;         // the register directory is not empty
    std::optional<TQuarKKT> kkt;        // the selected register
    QString portName;                   // the port box: a port, "Файл" or "FTP-сервер"
    std::optional<QString> chosenFile;  // a file given up front; it stands for the file dialog's answer
};

// A refusal, or the steps to take and what to hand to the register workflow.
struct RegisterOpPlan {
    bool refused = false;
    QString refusal;    // shown with the error icon
    int productID = 0;  // with a refusal by the checks of the base: the product to make the current row

    RegisterOperation operation = RegisterOperation::WriteBase;
    TQuarKKT kkt;
    QString portName;
    QString fileName;            // the file when it is known without a dialog (empty: the dialog's answer, or no file)
    int productCount = 0;        // products of the register's base
    QList<PreflightStep> steps;  // in this order
    QString progressTitle;       // the progress window's title

    bool ok() const { return !refused; }
};

// Checks the request in the order of the register operations and plans the rest. Reads the register's base and
// its products (count, checks); a database failure refuses with "Не удается выполнить операцию" and its reason.
RegisterOpPlan planRegisterOperation(TDBHelper& db, const RegisterOpRequest& request,
                                     const RegisterOpSettings& settings);

// The port name a register uses on its own: "Файл", "FTP-сервер", or its port type and number ("COM3").
QString ownPortName(const TQuarKKT& kkt);

}  // namespace services
