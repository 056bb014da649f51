// The password scrambler: stable values, the blank value, the residue
// arithmetic and the invertible bit mixing.
#include "cEncryption.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QtTest>

namespace ZRM_TOPIC
{

class tst_Encryption : public QObject
{
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
    void blankPassword();
    void onlySixteenBytesCount();
    void entangleIsInvertible();
    void multiplyByOnesIsIdentity();
    void singleStageIsTheModulo();
    void signedFirstByte();
};

// Each row is exactly 16 bytes, the length that counts for the result.
void tst_Encryption::golden_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<uint>("value");
    // Recorded from the first implementation: stored profile files and
    // MIDI logins depend on these never changing.
    QTest::newRow("blank") << QByteArray(16, ' ') << 0x10CA9E08u;
    QTest::newRow("letters") << QByteArray("Sixteen-Chars-Pw") << 0xEC40E9D2u;
    QTest::newRow("admin padded") << QByteArray("admin           ") << 0x0465A628u;
    // The literal holds 18 bytes; the length of 16 cuts off the two exclamation marks. Bytes from
    // 0x80 up are negative where char is signed, which affects the value.
    QTest::newRow("high bytes") << QByteArray("\xE9\x41\xFF\x80zrm-64 mixer!!", 16) << 0xED8344B8u;
    QTest::newRow("zeros") << QByteArray(16, '\0') << 0u;
}

void tst_Encryption::golden()
{
    QFETCH(QByteArray, password);
    QFETCH(uint, value);
    // EncryptPassword gets a bare pointer without a length, so the size is checked before the
    // call.
    QCOMPARE(password.size(), 16);
    const ULONG got = cEncryption::EncryptPassword(password.constData());
    QCOMPARE(uint(got), value);
}

// Sixteen spaces, an empty text and the constant must agree, because a text is padded with spaces
// before it is scrambled.
void tst_Encryption::blankPassword()
{
    const ULONG blank = cEncryption::BlankPasswordValue();
    QCOMPARE(cEncryption::EncryptPassword("                "), blank);
    QCOMPARE(cEncryption::EncryptPasswordText(QString()), blank);
    QCOMPARE(cEncryption::PadPassword(QString()), QByteArray(16, ' '));
    QVERIFY(cEncryption::EncryptPasswordText("x") != blank);
}

void tst_Encryption::onlySixteenBytesCount()
{
    const QByteArray a("Sixteen-Chars-PwEXTRA");
    // The explicit length of 24 keeps the bytes after the embedded zero. Neither they nor the
    // EXTRA above may change the result.
    const QByteArray b("Sixteen-Chars-Pw\0garbage", 24);
    QCOMPARE(cEncryption::EncryptPassword(a.constData()), cEncryption::EncryptPassword(b.constData()));
    QCOMPARE(cEncryption::EncryptPasswordText("Sixteen-Chars-PwEXTRA"),
             cEncryption::EncryptPasswordText("Sixteen-Chars-Pw"));
    // Characters above 255 count as 0.
    QCOMPARE(cEncryption::PadPassword(QString::fromUtf8("a\u20ACb")), QByteArray("a\0b             ", 16));
}

void tst_Encryption::entangleIsInvertible()
{
    // Packed words have the spare bit (19) clear.
    const ULONG spare = 1u << 19;
    // Besides none and all bits, each mask fills one field of the packed word: bits 0-1, 2-4, 5-9,
    // 10-18 and 20-31. An error in one field thus shows on its own.
    QList<ULONG> words = {0u, 0xFFFFFFFFu & ~spare, 0x3u, 0x1Cu, 0x3E0u, 0x7FC00u, 0xFFF00000u};
    QRandomGenerator random(20261212);
    for (int i = 0; i < 200000; ++i)
        words.append(random.generate() & ~spare);
    for (ULONG w : words) {
        // Compares by hand so that a failure names the word in hex.
        if (cEncryption::Disentangle(cEncryption::Entangle(w)) != w)
            QFAIL(qPrintable(QString("word 0x%1").arg(w, 8, 16, QChar('0'))));
    }
}

void tst_Encryption::multiplyByOnesIsIdentity()
{
    // Puts a 1 into each of the five fields, which start at bits 0, 2, 5, 10 and 20, giving
    // 0x100425. Multiplying field by field with it must change nothing, on either side.
    const ULONG ones = (1u << 0) | (1u << 2) | (1u << 5) | (1u << 10) | (1u << 20);
    QRandomGenerator random(7);
    for (int i = 0; i < 1000; ++i) {
        cEncryption::sSextet s{{UWORD(random.bounded(65536)), UWORD(random.bounded(65536)),
                                UWORD(random.bounded(65536))}};
        // The operand comes from Encryption and not straight from the generator, so it is a packed
        // value the scrambler really produces.
        const ULONG packed = cEncryption::Encryption(s);
        QCOMPARE(cEncryption::Multiply(packed, ones), packed);
        QCOMPARE(cEncryption::Multiply(ones, packed), packed);
    }
}

void tst_Encryption::singleStageIsTheModulo()
{
    QRandomGenerator random(11);
    const ULONG moduli[] = {cEncryption::MODULUS_1, cEncryption::MODULUS_2, cEncryption::MODULUS_3,
                            cEncryption::MODULUS_4, cEncryption::MODULUS_5};
    for (int i = 0; i < 20000; ++i) {
        cEncryption::sSextet s{{UWORD(random.bounded(65536)), UWORD(random.bounded(65536)),
                                UWORD(random.bounded(65536))}};
        // Joins the three words into one 48-bit number, the first word highest: {1, 2, 3} gives
        // 4295098371. The stage must agree with the plain 64-bit remainder for each modulus.
        const quint64 number = (quint64(s.mWord[0]) << 32) | (quint64(s.mWord[1]) << 16) | s.mWord[2];
        for (ULONG m : moduli)
            QCOMPARE(quint64(cEncryption::SingleEncryptionStage(s, m)), number % m);
    }
}

// The low byte of each pair is added as a signed value: 0x4100 + (-23) gives 0x40E9 and not
// 0x41E9, and 0x80 followed by 0 gives 0xFF80. The stored values depend on this, so unsigned bytes
// would change them.
void tst_Encryption::signedFirstByte()
{
    const cEncryption::sSextet s = cEncryption::GroupToSextet("\xE9\x41\x80\x00");
    QCOMPARE(s.mWord[0], UWORD(0x40E9));
    QCOMPARE(s.mWord[1], UWORD(0xFF80));
    QCOMPARE(s.mWord[2], UWORD(0));
}

ZRM_TEST_GUILESS_MAIN(tst_Encryption)

} // namespace ZRM_TOPIC

#include "tst_encryption.moc"
