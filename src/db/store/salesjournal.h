#pragma once

// Reading the sales journal of a register as the journal window shows it: the checks of a period of whole days,
// optionally narrowed to the checks that hold a product of a given code or name, and the sale lines of a check.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// How the check list is narrowed.
enum class TSalesSearch {
    None,
    ByCode,  // checks with a sale line of this product code (text that is not a number finds nothing)
    ByName,  // checks with a sale line whose name contains the text, case-insensitively
};

struct TSalesJournalQuery {
    int kktId = 0;
    QDate begin;  // from 00:00:00.000 of this day
    QDate end;    // through 23:59:59.999 of this day
    TSalesSearch search = TSalesSearch::None;
    QString text;  // the searched code or name
};

// One row of CHECKS joined with its SHIFTS row, or one SALES row: the column names as the tables have them and
// the values as the database layer reads them (NULL: an invalid QVariant; money: Currency; timestamps: QDateTime).
struct TSalesJournalRow {
    QStringList columns;
    QVariantList values;

    // The value of a column; an invalid QVariant for NULL and for a column the row does not have.
    QVariant value(QStringView column) const
    {
        const qsizetype i = columns.indexOf(column);
        return i < 0 ? QVariant() : values[i];
    }
};

// A check with its sale lines in the order they were stored.
struct TSalesJournalCheck {
    TSalesJournalRow check;
    QList<TSalesJournalRow> sales;
};
