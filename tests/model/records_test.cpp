/*
 * Pins the defaults, copying and comparison of the product, register and base records, together
 * with the small functions that work on them. The two ways of copying differ: CopyFrom takes the
 * ID along, while assignFieldsFrom leaves the receiver's BaseID and ID alone. Several tests
 * compare whole records with ==, which catches a field that a copy forgot. The list class and the
 * list of known versions are checked at the end.
 */
#include "model/records.h"
#include "model/sampleproduct.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TProduct, NewRecordIsAPieceItemWithTheRegistersDefaults)
{
    const TProduct p;
    EXPECT_EQ(p.BaseID, 0);
    EXPECT_EQ(p.ID, 0);
    EXPECT_FALSE(p.Marked);
    EXPECT_EQ(p.Code, 0);
    EXPECT_TRUE(p.Barcode.isEmpty());
    EXPECT_TRUE(p.Name.isEmpty());
    EXPECT_EQ(p.Price.raw(), 0);
    EXPECT_EQ(p.Section, 1);
    // These defaults are codes of the fiscal tables: type 1 is plain goods, tax system -1 is the
    // default row and tax code 6 is without VAT. Changing a code there means looking at the
    // defaults here.
    EXPECT_EQ(p.TypeCode, 1);
    EXPECT_TRUE(p.Undivided);
    EXPECT_EQ(p.TaxSystem, -1);
    EXPECT_EQ(p.TaxCode, 6);
    EXPECT_EQ(p.Agent, 0);
    EXPECT_FALSE(p.Marking);
    EXPECT_EQ(p.TaxValue.raw(), -10000);  // -1.00: not set
    EXPECT_EQ(p.ExcizeValue.raw(), 0);
    EXPECT_TRUE(p.CustomsDeclaration.isEmpty());
    EXPECT_TRUE(p.CountryOfOrigin.isEmpty());
    // The unit defaults all mean one piece, but each table has its own number for it: 1 in the
    // Uzbek table, 0 in the quantity measures and 796 in the Kazakh one.
    EXPECT_EQ(p.ProdUnitUZ, 1);
    EXPECT_TRUE(p.ComitterInnUZ.isEmpty());
    EXPECT_EQ(p.UnitOfMeasure, 0);
    EXPECT_EQ(p.PartsCount, 0);
    EXPECT_EQ(p.PartPrice.raw(), 0);
    EXPECT_EQ(p.ProdUnitKZ, 796);
    EXPECT_TRUE(p.ProdIcpuUZ.isEmpty());
    EXPECT_EQ(p.ProdPackCodeUZ, 0);
    EXPECT_TRUE(p.ProdPackNameUZ.isEmpty());
    EXPECT_TRUE(p.ProdCheckDateTimeUZ.isNull());
    EXPECT_FALSE(p.Blocked);
    EXPECT_FALSE(p.ProdAlc);
    EXPECT_FALSE(p.DMDK);
}

TEST(TProduct, NewProductIsTheNewRecordNamedAfterItsCode)
{
    EXPECT_EQ(newProduct(), TProduct());
    TProduct expected;
    expected.BaseID = 3;
    expected.Code = 17;
    expected.Name = u"Новый товар 17"_s;
    EXPECT_EQ(newProduct(3, 17), expected);
    // Code 0 stands for no code yet, so no name is made up from it; the base is still filled in.
    EXPECT_TRUE(newProduct(3, 0).Name.isEmpty());
    EXPECT_EQ(newProduct(3, 0).BaseID, 3);
}

TEST(TProduct, AssignFieldsFromKeepsTheReceiversBaseAndIdentity)
{
    const TProduct source = sampleProduct();
    TProduct target;
    target.BaseID = 2;
    target.ID = 9;
    target.assignFieldsFrom(source);

    EXPECT_EQ(target.BaseID, 2);
    EXPECT_EQ(target.ID, 9);
    // Built from the source with just the two kept fields put back, so == reports any other field
    // that was not copied, provided its sample value differs from the default.
    TProduct expected = source;
    expected.BaseID = 2;
    expected.ID = 9;
    EXPECT_EQ(target, expected);
    EXPECT_EQ(target.Name, u"Хлеб"_s);
    EXPECT_EQ(target.ProdPackCodeUZ, 1234567890123LL);
}

TEST(TQuarKKT, NewRecordHasBaseVersion01AndEverythingElseEmpty)
{
    const TQuarKKT k;
    EXPECT_EQ(k.ID, 0);
    EXPECT_TRUE(k.Name.isEmpty());
    EXPECT_EQ(k.Model, 0);
    EXPECT_TRUE(k.FactoryNum.isEmpty());
    EXPECT_EQ(k.PortNum, 0);
    EXPECT_TRUE(k.PortType.isEmpty());
    EXPECT_EQ(k.InterfaceType, 0);
    EXPECT_TRUE(k.InputFileName.isEmpty());
    EXPECT_FALSE(k.InputFileDialog);
    EXPECT_TRUE(k.OutputFileName.isEmpty());
    EXPECT_FALSE(k.OutputFileDialog);
    // The one text that does not start out empty. It is the oldest entry of BaseVersionList, so a
    // new register counts as having a known version.
    EXPECT_EQ(k.KktBaseVer, u"0.1"_s);
    EXPECT_TRUE(k.IPAddr.isEmpty());
    EXPECT_TRUE(k.UserName.isEmpty());
    EXPECT_TRUE(k.UserPass.isEmpty());
    EXPECT_TRUE(k.FtpKktID.isEmpty());
    EXPECT_FALSE(k.ExtFtp);
    EXPECT_TRUE(k.SamNum.isEmpty());
    EXPECT_EQ(k.FtpFileType, 0);
    EXPECT_EQ(k.BaseID, 0);
    EXPECT_TRUE(k.BaseName.isEmpty());
}

TEST(TQuarKKT, DisplayNameAddsTheFactoryNumberWhenThereIsOne)
{
    TQuarKKT kkt;
    kkt.Name = u"Касса"_s;
    EXPECT_EQ(kktDisplayName(kkt), u"Касса"_s);
    kkt.FactoryNum = u"0012"_s;
    // The factory number is text, so its leading zeros stay in the displayed name.
    EXPECT_EQ(kktDisplayName(kkt), u"Касса №0012"_s);
    EXPECT_EQ(kktDisplayName(u"Касса 2"_s, u"7"_s), u"Касса 2 №7"_s);
}

TEST(TQuarKKT, BaseVersionIsMissingWhenEmptyOrZero)
{
    // The check is on the exact text and not on a number: "0" counts as missing, while "0.0" is
    // taken as a version.
    const struct {
        const char16_t* version;
        bool missing;
    } cases[] = {{u"", true}, {u"0", true}, {u"0.1", false}, {u"0.6.1", false}, {u"0.0", false}};
    for (const auto& c : cases) {
        TQuarKKT kkt;
        kkt.KktBaseVer = QString::fromUtf16(c.version);
        EXPECT_EQ(baseVersionMissing(kkt), c.missing) << kkt.KktBaseVer.toStdString();
    }
}

TEST(TQuarKKT, FtpFieldsAreCheckedInTheirOrder)
{
    TQuarKKT kkt;
    kkt.FactoryNum = u"00106700123456"_s;
    kkt.FtpKktID = u"K1"_s;
    kkt.IPAddr = u"10.0.0.5"_s;
    kkt.UserName = u"ftp"_s;
    kkt.UserPass = u"secret"_s;
    // The starting point must be complete, or the first steps of the loop would name a field that
    // was empty all along.
    EXPECT_EQ(firstEmptyFtpField(kkt), std::nullopt);
    // Listed in the reverse of the checking order, because emptied fields stay empty. At the
    // second step UserPass and UserName are both empty and UserName must be named. Starting with
    // FactoryNum would give FactoryNum at every step and prove nothing about the rest.
    const struct {
        QString TQuarKKT::*member;
        KktFtpField field;
    } order[] = {{&TQuarKKT::UserPass, KktFtpField::UserPass},
                 {&TQuarKKT::UserName, KktFtpField::UserName},
                 {&TQuarKKT::IPAddr, KktFtpField::IPAddr},
                 {&TQuarKKT::FtpKktID, KktFtpField::FtpKktID},
                 {&TQuarKKT::FactoryNum, KktFtpField::FactoryNum}};
    // Emptied from the last to the first: each time the earliest empty one is named.
    for (const auto& o : order) {
        kkt.*o.member = QString();
        EXPECT_EQ(firstEmptyFtpField(kkt), o.field);
    }
}

TEST(TQuarKKT, CopyFromCopiesAllFieldsIdentityAndBaseNameIncluded)
{
    TQuarKKT source;
    // A field added to the record needs a value here that differs from its default, or == cannot
    // tell whether CopyFrom copied it.
    source.ID = 17;
    source.Name = u"Касса 1"_s;
    source.FactoryNum = u"00112233"_s;
    source.PortNum = 999;
    source.PortType = u"ttyUSB"_s;
    source.InterfaceType = kitFtp;
    source.InputFileName = u"/tmp/in.cfg"_s;
    source.InputFileDialog = true;
    source.OutputFileName = u"/tmp/out.cfg"_s;
    source.OutputFileDialog = true;
    source.KktBaseVer = u"0.6.1"_s;
    source.IPAddr = u"127.0.0.1:2121"_s;
    source.UserName = u"user"_s;
    source.UserPass = u"scrambled"_s;
    source.FtpKktID = u"K1"_s;
    source.ExtFtp = true;
    source.SamNum = u"SAM1"_s;
    source.FtpFileType = 1;
    source.BaseID = 4;
    source.BaseName = u"Основная"_s;

    TQuarKKT target;
    // The receiver starts with an ID and base name of its own, to show that these are overwritten
    // and not kept as in assignFieldsFrom.
    target.ID = 3;
    target.BaseName = u"другая"_s;
    target.CopyFrom(source);

    EXPECT_EQ(target, source);
    EXPECT_EQ(target.ID, 17);  // the copy updates the same directory row
    EXPECT_EQ(target.BaseName, u"Основная"_s);
}

TEST(TProdBase, NewRecordIsEmptyAndCopyFromCopiesAllThreeFields)
{
    const TProdBase empty;
    EXPECT_EQ(empty.ID, 0);
    EXPECT_TRUE(empty.Name.isEmpty());
    EXPECT_TRUE(empty.BaseVer.isEmpty());

    TProdBase source;
    source.ID = 5;
    source.Name = u"Склад"_s;
    source.BaseVer = u"0.5.1"_s;
    TProdBase target;
    target.CopyFrom(source);
    EXPECT_EQ(target.ID, 5);
    EXPECT_EQ(target.Name, u"Склад"_s);
    EXPECT_EQ(target.BaseVer, u"0.5.1"_s);
}

TEST(RecordLists, AddReturnsTheNewIndexAndItemsCanBeReplaced)
{
    TProdBaseCollection list;
    EXPECT_EQ(list.Count(), 0);
    TProdBase a;
    a.Name = u"A"_s;
    TProdBase b;
    b.Name = u"B"_s;
    // The result is the zero-based position of the new item and can be passed straight to Items or
    // setItem.
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1).Name, u"B"_s);

    TProdBase c;
    c.Name = u"C"_s;
    // Replaces the item in place: the count stays 2 and the position of the other item does not
    // change.
    list.setItem(0, c);
    EXPECT_EQ(list.Items(0).Name, u"C"_s);
    EXPECT_EQ(list.Count(), 2);

    // Index 2 equals the count, the first position past the end. Access is checked and throws, so
    // a bad index does not read foreign memory.
    EXPECT_THROW(list.Items(2), std::out_of_range);
    list.clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(BaseVersionList, HoldsTheKnownVersionsOldestFirst)
{
    const QStringList expected = {u"0.1"_s, u"0.2"_s, u"0.3"_s,   u"0.3.1"_s, u"0.3.2"_s,
                                  u"0.4"_s, u"0.5"_s, u"0.5.1"_s, u"0.6.0"_s, u"0.6.1"_s};
    // Text and order both matter: field rules look a version up by its exact text and rely on the
    // ascending order. A new version also needs a new flag in every row of the field rules test.
    EXPECT_EQ(BaseVersionList(), expected);
}

}  // namespace
