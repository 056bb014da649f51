/*
 * Turns a 16-byte password into one 32-bit value. Each 4-byte group becomes a sextet, which
 * Encryption reduces modulo five primes and packs into one word. Multiply folds the four packed
 * words into one, field by field, and Entangle shuffles the bits of the product. PadPassword
 * brings typed text to the 16 bytes that EncryptPassword reads, and Disentangle undoes Entangle.
 */
#include "cEncryption.h"

namespace {

struct sField {
    int mShift;
    int mWidth;
    ULONG mModulus;
};

// Each width holds the largest residue of its modulus, from 2 bits for 0-2 up to 12 bits for
// 0-4092. No field covers bit 19.
constexpr sField FIELDS[5] = {
    {0, 2, cEncryption::MODULUS_1},
    {2, 3, cEncryption::MODULUS_2},
    {5, 5, cEncryption::MODULUS_3},
    {10, 9, cEncryption::MODULUS_4},
    {20, 12, cEncryption::MODULUS_5},
};

constexpr ULONG SPARE_BIT = 1u << 19;

// Step 1: the spare bit carries the parity of these bits (spare excluded).
constexpr ULONG SPARE_PARITY_MASK = 0x5A3C96E1u & ~SPARE_BIT;
// Step 3: bits 0-6 trade places with bits 16-22, then bits 8-11 with 24-27.
constexpr int SEVEN_LOW = 0, SEVEN_HIGH = 16;
constexpr int FOUR_LOW = 8, FOUR_HIGH = 24;
// Step 4: halves swap on the parity of a set that maps onto itself when the
// halves swap, so the parity reads the same before and after.
constexpr ULONG HALF_SWAP_MASK = 0x0F0F0F0Fu;
// Step 5: bits 4-7 trade places with bits 8-11 on the parity of bits that
// the exchange does not touch.
constexpr ULONG NIBBLE_SWAP_MASK = 0xF000F00Fu;
constexpr int NIBBLE_LOW = 4, NIBBLE_HIGH = 8;

// Each fold XORs the upper half onto the lower, so bit 0 ends as the parity of all 32 bits.
bool OddParity(ULONG value)
{
    value ^= value >> 16;
    value ^= value >> 8;
    value ^= value >> 4;
    value ^= value >> 2;
    value ^= value >> 1;
    return value & 1u;
}

// The two groups must not overlap. A second call with the same arguments restores the word, so
// Disentangle can reuse it.
ULONG SwapGroups(ULONG word, int low, int high, int width)
{
    const ULONG mask = (1u << width) - 1u;
    const ULONG a = (word >> low) & mask;
    const ULONG b = (word >> high) & mask;
    word &= ~((mask << low) | (mask << high));
    return word | (a << high) | (b << low);
}

ULONG SwapPairs(ULONG word)
{
    return ((word & 0x55555555u) << 1) | ((word >> 1) & 0x55555555u);
}

} // namespace

cEncryption::sSextet cEncryption::GroupToSextet(const char* group)
{
    auto word = [](char first, char second) {
        // Bytes 0xFF, 0x01 give -1 + 256 = 255; bytes 0xFF, 0x00 give -1, which the mask turns
        // into 65535.
        const int value = int(static_cast<signed char>(first)) + 256 * int(UBYTE(second));
        return UWORD(value & 0xFFFF);
    };
    return sSextet{{word(group[0], group[1]), word(group[2], group[3]), 0}};
}

ULONG cEncryption::SingleEncryptionStage(sSextet sextet, ULONG modulus)
{
    // Reduces the 48-bit number made of the three words. Reducing 65536 to c first keeps each
    // product below 65536 * 4093, within 32 bits. For modulus 7, c is 2, so words 0, 3, 1 give 3 *
    // 2 + 1 = 7, residue 0.
    const ULONG c = 65536u % modulus;
    const ULONG low = ((ULONG(sextet.mWord[1]) * c) % modulus + sextet.mWord[2]) % modulus;
    const ULONG high = (((c * c) % modulus) * sextet.mWord[0]) % modulus;
    return (low + high) % modulus;
}

ULONG cEncryption::Encryption(sSextet sextet)
{
    ULONG packed = 0;
    for (const sField& f : FIELDS)
        packed |= SingleEncryptionStage(sextet, f.mModulus) << f.mShift;
    return packed;
}

ULONG cEncryption::Multiply(ULONG a, ULONG b)
{
    ULONG packed = 0;
    for (const sField& f : FIELDS) {
        const ULONG mask = (1u << f.mWidth) - 1u;
        const ULONG x = (a >> f.mShift) & mask;
        const ULONG y = (b >> f.mShift) & mask;
        packed |= ((x * y) % f.mModulus) << f.mShift;
    }
    return packed;
}

ULONG cEncryption::Entangle(ULONG word)
{
    word &= ~SPARE_BIT;
    if (OddParity(word & SPARE_PARITY_MASK))
        word |= SPARE_BIT;
    word = SwapPairs(word);
    word = SwapGroups(word, SEVEN_LOW, SEVEN_HIGH, 7);
    word = SwapGroups(word, FOUR_LOW, FOUR_HIGH, 4);
    if (OddParity(word & HALF_SWAP_MASK))
        word = (word << 16) | (word >> 16);
    if (OddParity(word & NIBBLE_SWAP_MASK))
        word = SwapGroups(word, NIBBLE_LOW, NIBBLE_HIGH, 4);
    return word;
}

ULONG cEncryption::Disentangle(ULONG word)
{
    // Entangle's last exchange is undone first, since the half swap's parity must be read from the
    // word as it stood before that exchange.
    if (OddParity(word & NIBBLE_SWAP_MASK))
        word = SwapGroups(word, NIBBLE_LOW, NIBBLE_HIGH, 4);
    if (OddParity(word & HALF_SWAP_MASK))
        word = (word << 16) | (word >> 16);
    word = SwapGroups(word, FOUR_LOW, FOUR_HIGH, 4);
    word = SwapGroups(word, SEVEN_LOW, SEVEN_HIGH, 7);
    word = SwapPairs(word);
    return word & ~SPARE_BIT;
}

ULONG cEncryption::EncryptPassword(const char* password)
{
    const ULONG a = Multiply(Encryption(GroupToSextet(password)),
                             Encryption(GroupToSextet(password + 4)));
    const ULONG b = Multiply(Encryption(GroupToSextet(password + 8)),
                             Encryption(GroupToSextet(password + 12)));
    return Entangle(Multiply(a, b));
}

QByteArray cEncryption::PadPassword(const QString& password)
{
    QByteArray padded(PASSWORD_LENGTH, ' ');
    const int n = qMin(password.size(), PASSWORD_LENGTH);
    for (int i = 0; i < n; ++i) {
        const ushort u = password.at(i).unicode();
        padded[i] = char(u > 255 ? 0 : u);
    }
    return padded;
}

ULONG cEncryption::EncryptPasswordText(const QString& password)
{
    const QByteArray padded = PadPassword(password);
    return EncryptPassword(padded.constData());
}

ULONG cEncryption::BlankPasswordValue()
{
    // The literal must hold 16 blanks, as EncryptPassword looks for no terminator. Computed on the
    // first call only.
    static const ULONG blank = EncryptPassword("                ");
    return blank;
}
