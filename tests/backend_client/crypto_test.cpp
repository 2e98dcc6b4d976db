/*
 * Checks AES, its hex text wrappers, MD5, SHA-1 and the nonce against published vectors, round
 * trips and malformed input. The single-block function is proved first and then serves as the
 * yardstick for whole messages, whose padding block is compared with a block enciphered on its
 * own. The hex wrappers are tested through round trips, output lengths and the error they throw.
 * The tests share constants but no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "app/backend/crypto.h"

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a vector does
// not fail here; it shows as a mismatch in the test that uses it.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// All fields are hex text. The cipher has to be lower case because it is compared with the output
// of toHex, which is lower case. The key's length picks the AES variant: 32, 48 or 64 digits for
// 128, 192 or 256 bits.
struct BlockVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 appendices B and C, and the ECB examples of SP 800-38A (F.1.1, F.1.3, F.1.5).
const BlockVector kBlockVectors[] = {
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

struct EcbVector {
  const char* name;
  const char* key;
  // Entry i is the cipher of kSp800Plain[i], so both arrays must keep the same order.
  const char* cipher[4];
};

// One plaintext of four blocks, shared by the three key sizes.
const char* const kSp800Plain[4] = {"6bc1bee22e409f96e93d7e117393172a", "ae2d8a571e03ac9c9eb76fac45af8e51",
                                    "30c81c46a35ce411e5fbc1191a0a52ef", "f69f2445df4f9b17ad2b417be66c3710"};

const EcbVector kEcbVectors[] = {
    {"F.1.1 ECB-AES128",
     "2b7e151628aed2a6abf7158809cf4f3c",
     {"3ad77bb40d7a3660a89ecaf32466ef97", "f5d3d58503b9699de785895a96fdbaaf",
      "43b1cd7f598ece23881b00e3ed030688", "7b0c785e27e8ad3f8223207104725dd4"}},
    {"F.1.3 ECB-AES192",
     "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     {"bd334f1d6e45f25ff712a214571fa5cc", "974104846d0ad3ad7734ecb3ecee4eef",
      "ef7afd2270e2e60adce0ba2face6444e", "9a4b41ba738d6c72fb16691603c18e0e"}},
    {"F.1.5 ECB-AES256",
     "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     {"f3eed1bdb5d2a03c064b5a7e3db181f8", "591ccb10d410ed26dc5ba74a31362870",
      "b6ed21b99ca6f4f9f153e7b1beafed1d", "23304b7a39f9f3ff067d8d8f9e24ecc7"}},
};

}  // namespace

TEST(AesTest, BlockVectorsOfTheStandards) {
  for (const auto& v : kBlockVectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(aesEncryptBlock(hex(v.plain), hex(v.key)).toHex(), QByteArray(v.cipher));
  }
}

// Each block is checked alone and also collected, so the whole-message result is compared with the
// same published blocks put together.
TEST(AesTest, EcbVectorsEncipherBlockByBlockAndPadWithAFullBlock) {
  for (const auto& v : kEcbVectors) {
    SCOPED_TRACE(v.name);
    QByteArray plain;
    QByteArray expected;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(aesEncryptBlock(hex(kSp800Plain[i]), hex(v.key)).toHex(), QByteArray(v.cipher[i])) << i;
      plain += hex(kSp800Plain[i]);
      expected += hex(v.cipher[i]);
    }
    // 64 bytes fill four blocks, so PKCS7 adds a fifth of sixteen 0x10 bytes.
    const QByteArray padded = aesEcbEncrypt(plain, hex(v.key));
    // 64 bytes of text plus a 16-byte padding block. The test stops here on a wrong size, since
    // the slices below would then mean nothing.
    ASSERT_EQ(padded.size(), 80);
    EXPECT_EQ(padded.left(64), expected);
    // ECB enciphers each block independently, so the padding block can be computed on its own.
    EXPECT_EQ(padded.mid(64), aesEncryptBlock(QByteArray(16, '\x10'), hex(v.key)));
    EXPECT_EQ(aesEcbDecrypt(padded, hex(v.key)), plain);
  }
}

// The output length follows from the padded UTF-8 size, two digits a byte: 15 bytes pad to 16,
// giving 32 digits; 16 pad to 32, giving 64; six characters of 3 bytes are 18 bytes, which also
// pad to 32.
TEST(AesTest, HexWrappersEdgeCases) {
  const QString key = QStringLiteral("0123456789abcdef");
  static const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]+$"));
  struct Case {
    const char* name;
    QString text;
    int hexDigits;
  } cases[] = {
      {"empty text is one padding block", QString(), 32},
      {"15 bytes fit one block", QString(15, QLatin1Char('x')), 32},
      {"16 bytes need a full padding block", QString(16, QLatin1Char('x')), 64},
      {"UTF-8 bytes count, not characters (6 x 3 bytes)", QStringLiteral("你好世界你好"), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = aesEncryptHex(c.text, key);
    EXPECT_EQ(out.size(), c.hexDigits);
    EXPECT_TRUE(upperHex.match(out).hasMatch()) << out.toStdString();
    EXPECT_EQ(aesDecryptHex(out, key), c.text);
    EXPECT_EQ(aesDecryptHex(out.toLower(), key), c.text) << "lower-case hex is accepted";
  }
  // Keys of 24 and 32 characters select AES-192 and AES-256; the cases above use 16.
  EXPECT_EQ(aesDecryptHex(aesEncryptHex(QStringLiteral("{\"a\":1}"), QString(24, 'k')), QString(24, 'k')),
            QStringLiteral("{\"a\":1}"));
  EXPECT_EQ(aesDecryptHex(aesEncryptHex(QStringLiteral("x"), QString(32, 'k')), QString(32, 'k')),
            QStringLiteral("x"));
}

// "hello" fills one block, so the good text has 32 digits and each case below spoils one thing
// about it.
TEST(AesTest, BadInputThrowsInsteadOfGuessing) {
  const QString key = QStringLiteral("0123456789abcdef");
  const QString good = aesEncryptHex(QStringLiteral("hello"), key);
  EXPECT_THROW(aesEncryptHex(QStringLiteral("x"), QStringLiteral("short")), CryptoError);
  EXPECT_THROW(aesDecryptHex(good.left(31), key), CryptoError) << "odd length";
  // A plain fromHex would skip the "G", so the wrapper has to check the digits itself.
  EXPECT_THROW(aesDecryptHex(QString(good).replace(0, 2, QStringLiteral("G1")), key), CryptoError);
  // 30 digits are valid hex but only 15 bytes, which isn't a multiple of the block size.
  EXPECT_THROW(aesDecryptHex(good.left(30), key), CryptoError) << "not whole blocks";
  // Padding gives even an empty text one block, so empty input cannot be a cipher text.
  EXPECT_THROW(aesDecryptHex(QString(), key), CryptoError);
  // ECB carries no checksum, so a wrong key shows only in what comes out, such as broken padding.
  // Key and text are fixed here, so the outcome does not vary between runs.
  EXPECT_THROW(aesDecryptHex(good, QStringLiteral("fedcba9876543210")), CryptoError) << "wrong key";
}

// The longer inputs cross MD5's 64-byte block: 62 characters plus 9 bytes of minimum padding need
// a second block, and 80 characters exceed one block by themselves.
TEST(DigestTest, Md5OfRfc1321) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(md5Hex(QString::fromLatin1(in)), QLatin1String(out)) << in;
  // The second form spells out the three UTF-8 bytes of the character, so the digest has to be
  // taken over UTF-8 and not over QString's UTF-16.
  EXPECT_EQ(md5Hex(QStringLiteral("中")), md5Hex(QString::fromUtf8("\xe4\xb8\xad"))) << "UTF-8 bytes";
}

// The 56-character message is a boundary case: with 9 bytes of minimum padding it needs 65 bytes
// and spills into a second block. The million letters exercise many blocks in a row.
TEST(DigestTest, Sha1OfFips180) {
  const std::pair<QString, const char*> vectors[] = {
      {QStringLiteral("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {QString(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {QString(1000000, QLatin1Char('a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // The failure message is cut to 20 characters, since one input is a million long.
  for (const auto& [in, out] : vectors) EXPECT_EQ(sha1Hex(in), QLatin1String(out)) << in.left(20).toStdString();
}

TEST(DigestTest, NonceIsEightFreshLowerHexDigits) {
  static const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{8}$"));
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString n = nonceText();
    EXPECT_TRUE(lowerHex.match(n).hasMatch()) << n.toStdString();
    seen.insert(n);
  }
  // Eight hex digits give about 4.3 billion values, so one repeat in 200 draws is already very
  // unlikely. The bound still tolerates four, and fails for a constant or short-cycled source.
  EXPECT_GT(seen.size(), 195);
}
