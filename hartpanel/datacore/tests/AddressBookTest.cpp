// The address book and its file "devaddr.adr": layout byte for byte, damaged files, long
// addresses.
#include "AddressManager.h"
#include "DeviceKinds.h"
#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Spaces only group the fields for the reader: "02000000 4646" gives the six bytes 02 00 00 00 46
// 46.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// (3, "ЛМ-310", "0A1B2C", "") and (0, "ЛМ-320", "FF", "Цех 1"), created in this order.
const QByteArray kTwoEntries = Hex("02000000"
                                   "03000000"
                                   "06000000 CBCC2D333130"
                                   "06000000 304131423243"
                                   "00000000"
                                   "00000000"
                                   "06000000 CBCC2D333230"
                                   "02000000 4646"
                                   "05000000 D6E5F52031");

// Gives each test its own registry, with the analyser kinds in it, and an empty book tied to that
// registry.
class AddressBookTest : public testing::Test {
protected:
    // The book is built while the registry is still empty; the kinds registered afterwards are
    // found because both work on the same registry object.
    AddressBookTest() : book(registry) { RegisterAnalyserKinds(registry); }

    // Number 3 goes in before number 0 on purpose: the list and the file keep the order of
    // creation, so a book that sorted by number would not match kTwoEntries.
    void FillTwoEntries() {
        book.SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(0, QStringLiteral("ЛМ-320"), QStringLiteral("FF"), QStringLiteral("Цех 1"));
    }

    // Must stay declared before the book: members are built in this order, and the book takes the
    // registry in its constructor.
    TDeviceRegistry registry;
    TAddressManager book;
};

// In the file a count comes first, then for each entry the number and three texts, each led by its
// length in four bytes, low byte first. The length counts Windows-1251 bytes: "ЛМ-310" takes 6,
// where UTF-8 would need 8.
TEST_F(AddressBookTest, TwoEntriesAreWrittenByteForByteAndReadBack) {
    FillTwoEntries();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("devaddr.adr"));
    book.SaveToFile(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toHex(' '), kTwoEntries.toHex(' '));
    // Only the book itself is left in the folder, no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("devaddr.adr")});

    // Number 9 is not in the file, so a count of 2 after the load shows that loading replaces the
    // old entries and does not merge with them.
    TAddressManager loaded(registry);
    loaded.SetItem(9, QStringLiteral("ЛМ-310"), QStringLiteral("1"), QString()); // replaced
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Items(0).DeviceNumber, 3);
    // The file holds only the kind name; the class is looked up from it in the registry.
    EXPECT_EQ(loaded.Items(0).DeviceClass, TDevice_LM_310::Class());
    EXPECT_EQ(loaded.Items(0).SerialNumber, QStringLiteral("0A1B2C"));
    EXPECT_EQ(loaded.Items(0).Comment, QString());
    EXPECT_EQ(loaded.Items(1).DeviceNumber, 0);
    EXPECT_EQ(loaded.Items(1).DeviceClass, TDevice_LM_320::Class());
    EXPECT_EQ(loaded.Items(1).SerialNumber, QStringLiteral("FF"));
    EXPECT_EQ(loaded.Items(1).Comment, QStringLiteral("Цех 1"));
}

TEST_F(AddressBookTest, SavingReplacesAnOlderBookWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devaddr.adr"));
    {
        // The block closes the file, so the old bytes are on disk before the book is saved over
        // them.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The new book takes 61 bytes (4 for the count, 28 and 29 for the entries), so writing
        // over the old file without cutting it would leave 439 bytes of 'x' at the end.
        old.write(QByteArray(500, 'x')); // longer than the new book
    }
    FillTwoEntries();
    book.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kTwoEntries);
}

TEST_F(AddressBookTest, SavingIntoAMissingFolderFailsAndKeepsTheBook) {
    FillTwoEntries();
    QTemporaryDir dir;
    // QTemporaryDir makes only its own folder, so the subfolder in this path does not exist.
    const QString path = dir.filePath(QStringLiteral("нет/devaddr.adr"));
    try {
        book.SaveToFile(path);
        FAIL() << "saved into a missing folder";
    } catch (const EFCreateError& e) {
        // The message has to name the full path that could not be created.
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_EQ(book.Count(), 2);
}

// The file lists the numbers 5, 7, 5. The first 5 has no kind and serial "AA"; the last one brings
// ЛМ-320, "CC" and "z". These values land in the place of the first 5, so the list is 5, 7 and the
// count is 2, not the 3 stated in the file.
TEST_F(AddressBookTest, DuplicateNumberKeepsFirstPlaceWithLastValues) {
    const QByteArray bytes = Hex("03000000"
                                 "05000000 00000000 02000000 4141 00000000"
                                 "07000000 06000000 CBCC2D333130 01000000 42 00000000"
                                 "05000000 06000000 CBCC2D333230 02000000 4343 01000000 7A");
    book.LoadFromBytes(bytes);
    ASSERT_EQ(book.Count(), 2);
    EXPECT_EQ(book.Items(0).DeviceNumber, 5);
    EXPECT_EQ(book.Items(0).SerialNumber, QStringLiteral("CC"));
    EXPECT_EQ(book.Items(0).DeviceClass, TDevice_LM_320::Class());
    EXPECT_EQ(book.Items(0).Comment, QStringLiteral("z"));
    EXPECT_EQ(book.Items(1).DeviceNumber, 7);
}

// Four zero bytes are a complete, empty book and load without an error, unlike a file of no bytes,
// which is the "Empty" case of the damaged files.
TEST_F(AddressBookTest, CountZeroEmptiesTheBook) {
    FillTwoEntries();
    book.LoadFromBytes(Hex("00000000"));
    EXPECT_EQ(book.Count(), 0);
}

// Damaged files: the load stops with "Stream read error" and keeps what came before.
struct DamagedCase {
    // Becomes the last part of the test's name, so GoogleTest allows only letters, digits and
    // underscores here.
    const char* name;
    const char* hex;
    // Entries read whole before the error. The two entries the book held before the load do not
    // count, as they are gone even when the load fails.
    int entriesKept;
};

class DamagedBookTest : public AddressBookTest, public testing::WithParamInterface<DamagedCase> {};

// The book is filled first so that a failed load can be told from one that never touched it: an
// untouched book would still count 2, and no case expects that.
TEST_P(DamagedBookTest, StopsWithStreamReadErrorKeepingEarlierEntries) {
    const DamagedCase& c = GetParam();
    FillTwoEntries();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devaddr.adr"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Hex(c.hex));
    }
    try {
        book.LoadFromFile(path);
        FAIL() << "a damaged file loaded";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
    EXPECT_EQ(book.Count(), c.entriesKept);
    if (c.entriesKept > 0) {
        // "AB" is the serial number of the file's entry; the first entry from before the load had
        // "0A1B2C".
        EXPECT_EQ(book.Items(0).SerialNumber, QStringLiteral("AB"));
    }
}

// The cases break off at each stage: in the count, between entries, in a length and in a text.
// FEFFFFFF is -2 as a signed length, and must end as a read error too. HugeCount promises
// 0x7FFFFFFF entries but holds one, so the load stops at the second.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedBookTest,
    testing::Values(
        DamagedCase{"Empty", "", 0}, DamagedCase{"ShortCount", "0200", 0},
        DamagedCase{"CountBeyondEntries", "02000000 01000000 00000000 02000000 4142 00000000", 1},
        DamagedCase{"CutInsideText", "01000000 01000000 06000000 CBCC2D", 0},
        DamagedCase{"CutInsideLength", "01000000 01000000 0600", 0},
        // 0x7FFFFFFF bytes of kind name in a file of a few bytes: no allocation of that size.
        DamagedCase{"AbsurdLength",
                    "02000000 01000000 00000000 02000000 4142 00000000"
                    "02000000 FFFFFF7F 4142",
                    1},
        DamagedCase{"NegativeLength", "01000000 01000000 FEFFFFFF", 0},
        DamagedCase{"HugeCount", "FFFFFF7F 01000000 00000000 02000000 4142 00000000", 1}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// A file that is not there is told apart from a damaged one by its exception type: EFOpenError,
// not EReadError.
TEST_F(AddressBookTest, MissingFileIsAnOpenError) {
    QTemporaryDir dir;
    EXPECT_THROW(book.LoadFromFile(dir.filePath(QStringLiteral("devaddr.adr"))), EFOpenError);
}

// Kind names are matched with case, so "лм-310" is as unknown as "ЛМ-999". The entry keeps the
// name as text beside the null class, and saving writes that text, so nothing is lost for a kind
// this registry lacks.
TEST_F(AddressBookTest, UnknownKindHasNoClassAndIsSavedBackUnchanged) {
    book.SetItem(1, QStringLiteral("лм-310"), QStringLiteral("12"), QString());
    book.SetItem(2, QStringLiteral("ЛМ-999"), QStringLiteral("13"), QString());
    EXPECT_EQ(book.FindItem(1)->DeviceClass, nullptr);
    EXPECT_EQ(book.FindItem(2)->DeviceClass, nullptr);
    TAddressManager again(registry);
    again.LoadFromBytes(book.SaveToBytes());
    EXPECT_EQ(again.FindItem(1)->KindName, QStringLiteral("лм-310"));
    EXPECT_EQ(again.FindItem(2)->KindName, QStringLiteral("ЛМ-999"));
    // "ЛМ-999" in Windows-1251, as the file holds it.
    EXPECT_TRUE(book.SaveToBytes().contains(Hex("CBCC2D393939")));
}

// The five bytes are 3E 01 and then the serial number's low 24 bits, so "FF" is looked for as 00
// 00 FF. No match gives -1, since 0 is a valid device number. The leading bytes count as well: 3E
// 00 with a known serial number finds nothing.
TEST_F(AddressBookTest, FindNumberByAddressUsesListOrderAndLow24Bits) {
    FillTwoEntries();
    EXPECT_EQ(book.FindNumberByAddress({0x3E, 0x01, 0x0A, 0x1B, 0x2C}), 3);
    EXPECT_EQ(book.FindNumberByAddress({0x3E, 0x01, 0x00, 0x00, 0xFF}), 0);
    EXPECT_EQ(book.FindNumberByAddress({0x3E, 0x01, 0x00, 0x00, 0xFE}), -1);
    EXPECT_EQ(book.FindNumberByAddress({0x3E, 0x00, 0x0A, 0x1B, 0x2C}), -1);

    // A1B2C and 0A1B2C give one address; the first entry in list order wins.
    book.SetItem(9, QStringLiteral("ЛМ-310"), QStringLiteral("A1B2C"), QString());
    // The list now runs 3, 0, 9, 8, with 3, 9 and 8 sharing one address; hex digits count the same
    // in either case.
    book.SetItem(8, QStringLiteral("ЛМ-310"), QStringLiteral("a1b2c"), QString());
    EXPECT_EQ(book.FindNumberByAddress({0x3E, 0x01, 0x0A, 0x1B, 0x2C}), 3);
}

// Serial numbers are read as hex and cut to 24 bits: "12345678" loses its 12 and leaves 34 56 78.
// The 16-digit case needs a reader that takes 64 bits.
TEST_F(AddressBookTest, LongAddressOfSerialNumbers) {
    struct Case {
        const char* serial;
        hart::LongAddress address;
    } cases[] = {
        {"0A1B2C", {0x3E, 0x01, 0x0A, 0x1B, 0x2C}},
        {"A1B2C", {0x3E, 0x01, 0x0A, 0x1B, 0x2C}},
        {"ff", {0x3E, 0x01, 0x00, 0x00, 0xFF}},
        {"12345678", {0x3E, 0x01, 0x34, 0x56, 0x78}},
        {"FFFFFFFFFF123456", {0x3E, 0x01, 0x12, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        TAddressItem item;
        item.SerialNumber = QString::fromLatin1(c.serial);
        EXPECT_EQ(TAddressManager::GetLongAddress(item), c.address) << c.serial;
    }
    // Only hex digits are accepted, and at least one; a blank, a sign or a "0x" prefix, which
    // lenient number readers let through, is an error.
    for (const char* bad : {"", "12G4", " 12", "0x12", "-1"}) {
        TAddressItem item;
        item.SerialNumber = QString::fromLatin1(bad);
        EXPECT_THROW(TAddressManager::GetLongAddress(item), EConvertError) << bad;
    }
}

// The bad entry stands first, so the search must get past its conversion error to reach number 5.
TEST_F(AddressBookTest, AnEntryWithABadSerialNumberMatchesNoAddress) {
    book.SetItem(4, QStringLiteral("ЛМ-310"), QStringLiteral("zz"), QString());
    book.SetItem(5, QStringLiteral("ЛМ-310"), QStringLiteral("1"), QString());
    EXPECT_EQ(book.FindNumberByAddress({0x3E, 0x01, 0x00, 0x00, 0x01}), 5);
}

} // namespace
