#pragma once
// The password scrambler: 16 bytes of password in, one 32-bit password value
// out. Profiles store values, logins and uploads compare values; no password
// text is ever stored or sent. Deterministic, keyless, stateless.
//
// Packed residue word, from bit 0 up:
//   bits 0-1   residue modulo MODULUS_1 (3)
//   bits 2-4   residue modulo MODULUS_2 (7)
//   bits 5-9   residue modulo MODULUS_3 (31)
//   bits 10-18 residue modulo MODULUS_4 (509)
//   bit 19     spare: 0 in a packed word, set only by Entangle
//   bits 20-31 residue modulo MODULUS_5 (4093)
//
// Every constant here is part of every stored profile file and of what
// MIDI clients and firmware uploads send: they never change.

#include "TBNetTypes.h"

#include <QByteArray>
#include <QString>

class cEncryption
{
public:
    struct sSextet {
        UWORD mWord[3]; // [0] most significant
    };

    static constexpr int PASSWORD_LENGTH = 16;

    static constexpr ULONG MODULUS_1 = 3;
    static constexpr ULONG MODULUS_2 = 7;
    static constexpr ULONG MODULUS_3 = 31;
    static constexpr ULONG MODULUS_4 = 509;
    static constexpr ULONG MODULUS_5 = 4093;

    // Reads exactly 16 bytes; no terminator is looked at.
    static ULONG EncryptPassword(const char* password);
    // The application's rule for a typed password: its first 16 characters,
    // characters above 255 as 0, blanks appended up to 16.
    static QByteArray PadPassword(const QString& password);
    static ULONG EncryptPasswordText(const QString& password);
    // The value of sixteen blanks: "no password", every profile's default.
    static ULONG BlankPasswordValue();

    static ULONG Encryption(sSextet sextet);
    static ULONG SingleEncryptionStage(sSextet sextet, ULONG modulus);
    static ULONG Multiply(ULONG a, ULONG b);
    static ULONG Entangle(ULONG word);
    static ULONG Disentangle(ULONG word);

    // The sextet of one 4-byte group: each word is its first byte read
    // signed plus 256 times its second byte, modulo 65536.
    static sSextet GroupToSextet(const char* group);
};
