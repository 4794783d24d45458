#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrola::db {

class FbConnection;

// The objects of the current schema, each with what it takes to build it: the ladder builds them step by step,
// and a finished file is checked (and completed) against them.
namespace schema {

struct ColumnDef {
    QString name;
    QString type;  // domain or type, with a column default where the column has one
    QString fill;  // SQL value given to the existing rows when the column is added; empty: they keep NULL
    int step;      // the ladder step that brings the column (the table's own step: a column of CREATE TABLE)
};

struct IndexDef {
    QString name;
    QString column;
};

// A before-delete trigger that deletes the child rows of the deleted row.
struct CascadeDef {
    QString name;
    int position;
    QString childTable;
    QString childColumn;
    QString keyColumn;
    int step;
};

struct TableDef {
    QString name;
    int step;  // the ladder step that creates the table
    std::vector<ColumnDef> columns;
    QString generator;  // empty: no identity column
    QString idColumn;
    QString idTrigger;
    std::vector<IndexDef> indexes;
    std::vector<CascadeDef> cascades;
};

// Tables of the current schema (column order is the physical order).
const std::vector<TableDef>& currentTables();
const TableDef& tableDef(const QString& name);

// "NAME AS TYPE ..." of every domain.
const QStringList& domainDefinitions();
// The CREATE DOMAIN text of a definition: the text domains take the Unicode collation in a UTF8 file (files of
// the older single-byte character set get them without it).
QString domainDdl(const QString& definition, bool utf8);

// Builds, each on its own and only when missing: the table (with its columns of step `def.step`), its generator
// (set to the highest identity in the table), its indexes, its identity trigger and the cascade triggers of the
// table's own step. Throws FbError.
void ensureTable(FbConnection& connection, const TableDef& def);
// Adds the columns that step `step` brings, each filled when it is added. A column added before an interrupted
// fill is filled now (rows with NULL receive the fill).
void addStepColumns(FbConnection& connection, int step);
// The identity generator of a table, made when missing and set to the highest identity stored.
void ensureGenerator(FbConnection& connection, const QString& generator, const QString& table, const QString& idColumn);
void createIdTrigger(FbConnection& connection, const QString& trigger, const QString& table, const QString& idColumn,
                     const QString& generator);
void createCascadeTrigger(FbConnection& connection, const CascadeDef& def, const QString& table);
// The label procedure in its product-base form (PROD_NAME of 250 characters).
void createRepeatProcedure(FbConnection& connection, const QString& baseColumn, const QString& nameDomain);

// What a file at the current version lacks, as names for a message ("генератор GEN_SHIFTS_ID", ...); empty when
// the schema is whole. Throws FbError.
QStringList missingObjects(FbConnection& connection);
// Builds every missing object of the current schema. Throws FbError.
void completeSchema(FbConnection& connection);
// The message for a schema that stays incomplete.
QString incompleteSchemaMessage(const QStringList& missing);

}  // namespace schema

}  // namespace vestrola::db
