#pragma once

#include "model/recordlist.h"

#include <QString>

#include <optional>
#include <utility>

// Code tables of the fiscal-data format. Products and sales keep only the codes; these tables give the names
// shown in grids, pick lists, cards and reports, tell which codes are valid and, for VAT, the rate.
//
// Every list is filled completely by its constructor, in the fixed row order. Lookups walk the rows in order and
// stop at the first row with the code. The class (static) functions answer from the shared instance of the table,
// which is built once for the program's run and never changed; shared() gives it to the pick lists.

// Common shape of the lists: an owning list of rows with a first-match search by code.
template <typename T>
class TFFDCodeTable : public RecordList<T> {
public:
    // The first row with the code, or nullptr.
    const T* findCode(int code) const
    {
        for (const T& row : *this) {
            if (row.Code() == code)
                return &row;
        }
        return nullptr;
    }
};

// Payment-subject type ("ППР").
class TFFDSubjectType {
public:
    TFFDSubjectType(int code, QString name) : m_code(code), m_name(std::move(name)) {}
    int Code() const { return m_code; }
    const QString& Name() const { return m_name; }

private:
    int m_code;
    QString m_name;
};

class TFFDSubjectTypeCollection : public TFFDCodeTable<TFFDSubjectType> {
public:
    TFFDSubjectTypeCollection();
    static const TFFDSubjectTypeCollection& shared();

    QString GetName(int Code) const;  // empty when no row has the code
    bool CodeIsCorrect(int Code) const;

    static QString GetSubjectName(int Code);
    static bool SubjectCodeIsCorrect(int Code);
};

// Quantity measure ("Мера количества").
class TFFDQtyMeasure {
public:
    TFFDQtyMeasure(int code, QString name, QString shortName)
        : m_code(code), m_name(std::move(name)), m_shortName(std::move(shortName))
    {}
    int Code() const { return m_code; }
    const QString& Name() const { return m_name; }
    const QString& ShortName() const { return m_shortName; }

private:
    int m_code;
    QString m_name;
    QString m_shortName;
};

class TFFDQtyMeasureCollection : public TFFDCodeTable<TFFDQtyMeasure> {
public:
    TFFDQtyMeasureCollection();
    static const TFFDQtyMeasureCollection& shared();

    QString GetName(int Code) const;       // empty when no row has the code
    QString GetShortName(int Code) const;  // empty when no row has the code
    bool CodeIsCorrect(int Code) const;

    static QString GetItemName(int Code);
    static QString GetItemShortName(int Code);
    static bool ItemCodeIsCorrect(int Code);
};

// Taxation system ("СНО"). Each row has its own class whose default constructor fills the row in; the rows hold
// no data beyond the base, so they are kept in the list as plain TFFDSnoType values.
class TFFDSnoType {
public:
    TFFDSnoType(int code, QString name, QString fullName, QString shortName)
        : m_code(code), m_name(std::move(name)), m_fullName(std::move(fullName)), m_shortName(std::move(shortName))
    {}
    int Code() const { return m_code; }
    const QString& Name() const { return m_name; }
    const QString& FullName() const { return m_fullName; }
    const QString& ShortName() const { return m_shortName; }

private:
    int m_code;
    QString m_name;
    QString m_fullName;
    QString m_shortName;
};

// The register's default system.
class TSNO_DEFAULT : public TFFDSnoType {
public:
    TSNO_DEFAULT();
};
class TSNO_OSN : public TFFDSnoType {
public:
    TSNO_OSN();
};
class TSNO_USN_D : public TFFDSnoType {
public:
    TSNO_USN_D();
};
class TSNO_USN_DR : public TFFDSnoType {
public:
    TSNO_USN_DR();
};
class TSNO_ENVD : public TFFDSnoType {
public:
    TSNO_ENVD();
};
class TSNO_ENSH : public TFFDSnoType {
public:
    TSNO_ENSH();
};
class TSNO_PSN : public TFFDSnoType {
public:
    TSNO_PSN();
};

class TFFDSnoTypeCollection : public TFFDCodeTable<TFFDSnoType> {
public:
    // Adds the seven systems, the register's default first, unless CreateEmpty is true.
    explicit TFFDSnoTypeCollection(bool CreateEmpty = false);
    static const TFFDSnoTypeCollection& shared();

    bool Exists(int Code) const;
    QString GetName(int Code) const;  // empty when no row has the code
    QString GetFullName(int Code) const;
    QString GetShortName(int Code) const;

    static QString GetSNOName(int Code);
    static QString GetSNOFullName(int Code);
    static QString GetSNOShortName(int Code);
};

// VAT rate. Value is the share of the tax in a tax-inclusive amount, rate / (100 + rate).
class TFFDTaxType {
public:
    TFFDTaxType(int code, double value, QString name) : m_code(code), m_value(value), m_name(std::move(name)) {}
    int Code() const { return m_code; }
    double Value() const { return m_value; }
    const QString& Name() const { return m_name; }

private:
    int m_code;
    double m_value;
    QString m_name;
};

class TFFDTaxTypeCollection : public TFFDCodeTable<TFFDTaxType> {
public:
    TFFDTaxTypeCollection();
    static const TFFDTaxTypeCollection& shared();

    QString GetName(int Code) const;  // "Без НДС" when no row has the code
    double GetValue(int Code) const;  // 0 when no row has the code
    bool InRange(int Code) const;     // whether a row has the code

    static QString GetTaxName(int Code);
    static double GetTaxValue(int Code);
    static bool TaxInRange(int Code);
};

// Check type.
class TFFDCheckType {
public:
    TFFDCheckType(int code, QString name) : m_code(code), m_name(std::move(name)) {}
    int Code() const { return m_code; }
    const QString& Name() const { return m_name; }

private:
    int m_code;
    QString m_name;
};

class TFFDCheckTypeCollection : public TFFDCodeTable<TFFDCheckType> {
public:
    TFFDCheckTypeCollection();
    static const TFFDCheckTypeCollection& shared();

    QString GetName(int Code) const;  // empty when no row has the code

    static QString GetTypeName(int Code);
};

// Payment form.
class TFFDPaymentFormType {
public:
    TFFDPaymentFormType(int code, QString shortName, QString fullName)
        : m_code(code), m_shortName(std::move(shortName)), m_fullName(std::move(fullName))
    {}
    int Code() const { return m_code; }
    const QString& ShortName() const { return m_shortName; }
    const QString& FullName() const { return m_fullName; }

private:
    int m_code;
    QString m_shortName;
    QString m_fullName;
};

class TFFDPaymentFormTypeCollection : public TFFDCodeTable<TFFDPaymentFormType> {
public:
    TFFDPaymentFormTypeCollection();
    static const TFFDPaymentFormTypeCollection& shared();

    QString GetShortName(int Code) const;  // empty when no row has the code
    QString GetFullName(int Code) const;   // empty when no row has the code

    static QString Get_ShortName(int Code);
    static QString Get_FullName(int Code);
};

// Unit of the Kazakh variant.
class TFFDUnitTypeKZ {
public:
    TFFDUnitTypeKZ(int code, QString name, QString shortName)
        : m_code(code), m_name(std::move(name)), m_shortName(std::move(shortName))
    {}
    int Code() const { return m_code; }
    const QString& Name() const { return m_name; }
    const QString& ShortName() const { return m_shortName; }

    friend bool operator==(const TFFDUnitTypeKZ&, const TFFDUnitTypeKZ&) = default;

private:
    int m_code;
    QString m_name;
    QString m_shortName;
};

class TFFDUnitTypeKZCollection : public TFFDCodeTable<TFFDUnitTypeKZ> {
public:
    TFFDUnitTypeKZCollection();
    static const TFFDUnitTypeKZCollection& shared();

    // The row itself (owned by the list), or nullptr.
    const TFFDUnitTypeKZ* ItemByCode(int Code) const;
    bool ItemCodeIsCorrect(int Code) const;

    // A copy of the row, independent of any list, or nothing.
    static std::optional<TFFDUnitTypeKZ> UnitByCode(int Code);
    static bool UnitCodeIsCorrect(int Code);
};

// Language of the Uzbek product catalogue.
enum TGetMXIKInfoLang { gmilRU, gmilUzCyrl, gmilLAT };

// Unit of the Uzbek variant: a Russian name and an Uzbek name in Latin letters.
class TFFDUnitTypeUZ {
public:
    TFFDUnitTypeUZ(int code, QString nameRU, QString nameUZ)
        : m_code(code), m_nameRU(std::move(nameRU)), m_nameUZ(std::move(nameUZ))
    {}
    int Code() const { return m_code; }
    const QString& NameRU() const { return m_nameRU; }
    const QString& NameUZ() const { return m_nameUZ; }
    // The Russian name for gmilRU, the Uzbek name otherwise.
    const QString& GetName(TGetMXIKInfoLang Lang) const { return Lang == gmilRU ? m_nameRU : m_nameUZ; }

    friend bool operator==(const TFFDUnitTypeUZ&, const TFFDUnitTypeUZ&) = default;

private:
    int m_code;
    QString m_nameRU;
    QString m_nameUZ;
};

class TFFDUnitTypeUZCollection : public TFFDCodeTable<TFFDUnitTypeUZ> {
public:
    TFFDUnitTypeUZCollection();
    static const TFFDUnitTypeUZCollection& shared();

    const TFFDUnitTypeUZ* ItemByCode(int Code) const;
    bool ItemCodeIsCorrect(int Code) const;

    static std::optional<TFFDUnitTypeUZ> UnitByCode(int Code);
    static bool UnitCodeIsCorrect(int Code);
};
