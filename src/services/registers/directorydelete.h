#pragma once

// What deleting a register or a product base means, before anything is deleted: the question to ask with its
// caption and icon, or the reason it cannot be done. A failure to find out is never read as "nothing to lose".
// Used by the register and base directories and vestrola-cli.

#include <QString>

class TDBHelper;

namespace services {

struct DeletePlan {
    enum Status { Ask, Refused, Failed };
    Status status = Ask;
    // Ask: the question with its caption ("Подтверждение", or "Внимание" with the warning icon when data goes
    // with the register). Refused: the reason for the user. Failed: the database layer's message.
    QString caption;
    QString text;
    bool warning = false;
    bool hasSales = false;  // the register's sales journal goes with it

    bool canDelete() const { return status == Ask; }
};

// Deleting a register also deletes its sales journal; when there is one the question says so.
DeletePlan planRegisterDelete(TDBHelper& db, int kktID);

// A base that a register uses cannot be deleted; the refusal lists those registers.
DeletePlan planProdBaseDelete(TDBHelper& db, int baseID);

}  // namespace services
