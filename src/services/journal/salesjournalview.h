#pragma once

// services/journal: what the sales journal window shows and how it searches.

// What the sales journal window shows: its columns with titles, hints and default visibility, the text of every
// cell, the register box entries, the status text of a search and the search history. The window only shows these.

#include "db/store/salesjournal.h"
#include "model/records.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace services {

struct JournalColumn {
    QString field;
    QString title;
    QString hint;  // empty: the title
    bool shownByDefault = true;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool checkBox = false;  // drawn as a check box (CH_ANNULLED)
};

// The upper grid (checks) and the lower grid (sale lines), in their order.
const QList<JournalColumn>& journalCheckColumns();
const QList<JournalColumn>& journalSaleColumns();

// Texts of a cell.
QString journalCheckText(const TSalesJournalRow& check, const QString& field);
QString journalSaleText(const TSalesJournalRow& sale, const QString& field);
bool journalCheckAnnulled(const TSalesJournalRow& check);
// Font colour of an annulled check, in every column.
inline const QColor journalAnnulledColor = QColor(0xC0, 0xC0, 0xC0);

// How the check list is narrowed: 0 = by product code, 1 = by product name.
enum JournalFindField { FindByCode = 0, FindByName = 1 };

// The query of a refresh; no register (0) gives an empty list.
TSalesJournalQuery journalQuery(int kktId, const QDate& begin, const QDate& end, bool narrowed, int findField,
                                const QString& findText);
// The status panel: empty when not narrowed.
QString journalSearchStatus(bool narrowed, int findField, const QString& findText);
// The search window's history: a new text goes to the top; one already held stays where it is.
void addJournalSearchHistory(QStringList& history, const QString& text);

// Settings keys of the window ("SalesForm").
inline const QString JournalBeginDateKey = QStringLiteral("BeginDateEdit.Date");
inline const QString JournalEndDateKey = QStringLiteral("EndDateEdit.Date");
inline const QString JournalChecksHeightKey = QStringLiteral("ChecksDBGrid.Height");

}  // namespace services
